// Metadata that follows a renamed file and goes with a removed one, on
// native volumes and on volumes marked FAT, NTFS and HFS+.

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "path_parts.h"
#include "shares/sandboxed/ea_copy_fixture.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_fs.h"
#include "plat_sync_sim.h"
#include "plat_vendor_file.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/storage/simulated_volume.h"
#include "support/stand-ins/standin_acltool.h"
#include "shares/sandboxed/remove_paths.h"
#include "sandbox/run_program.h"

using kest::test::Exists;
using kest::test::Listing;
using kest::test::WriteFile;
using Names = std::vector<std::string>;

namespace {

// Both indexes off, so these tests see the metadata alone. A null selector would not do, as it
// turns both on.
const KEST_EA_INDEX_SELECTOR kNoIndex = {0, 0};

class EAFollows : public testing::Test {
protected:
    void SetUp() override
    {
        // Two native volumes are needed because a move between them cannot be a rename and takes
        // the copying path.
        kest::test::MountVolume("/volume1", 16u << 20);
        kest::test::MountVolume("/volume2", 16u << 20);
        kest::test::MountSimulatedVolume({"/volumeUSB1/usbshare", "vfat", "/dev/sdq1"});
        kest::test::MountSimulatedVolume({"/volumeUSB2/usbshare", "ntfs", "/dev/sdr1"});
        kest::test::MountSimulatedVolume({"/volumeUSB3/usbshare", "hfsplus", "/dev/sds1"});
        kest::test::InstallAclToolStandIn();
    }

    // A file with both stream files and a per-file folder.
    static void WithMetadata(const std::string &dir, const std::string &name)
    {
        WriteFile(dir + "/" + name, "data");
        // The attribute's value is what the rename tests read back, so a stream that arrives under
        // the right name but empty or damaged is noticed.
        kest::test::WriteStream(dir + "/@eaDir/" + name + "@KestEAStream", {{"user.tag", "red"}});
        WriteFile(dir + "/@eaDir/" + name + "@KestResource", "resource");
        WriteFile(dir + "/@eaDir/" + name + "/KEST@thumb", "thumb");
    }
};

}  // namespace

TEST_F(EAFollows, ARenameMovesEveryLayoutOrCreatesNothing)
{
    struct Case {
        const char *what;
        std::string from;
        std::string to;
        bool metadata;
        Names fromEADir;  // what stays in the source's "@eaDir"
        Names toEADir;
    };
    // Listing gives "<missing>" for a folder that does not exist and ends a folder's name with a
    // slash. Within one folder both lists describe the same "@eaDir", so they are equal.
    const Case cases[] = {
        {"no metadata", "/volume1/s/a", "/volume1/s/b", false, {"<missing>"}, {"<missing>"}},
        {"within a folder",
         "/volume1/s/a",
         "/volume1/s/b",
         true,
         {"b/", "b@KestEAStream", "b@KestResource"},
         {"b/", "b@KestEAStream", "b@KestResource"}},
        {"into another folder",
         "/volume1/s/a",
         "/volume1/t/a",
         true,
         {"<missing>"},
         {"a/", "a@KestEAStream", "a@KestResource"}},
        {"to another volume",
         "/volume1/s/a",
         "/volume2/a",
         true,
         {"<missing>"},
         {"a/", "a@KestEAStream", "a@KestResource"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The second volume is emptied by pattern, as its root is a mount point and has to stay.
        ASSERT_TRUE(kest::test::RemovePaths({"/volume1/s", "/volume1/t", "/volume2/*"}));
        ASSERT_EQ(mkdir("/volume1/s", 0755), 0);
        ASSERT_EQ(mkdir("/volume1/t", 0755), 0);
        if (c.metadata) {
            WithMetadata("/volume1/s", "a");
        } else {
            WriteFile(c.from, "data");
        }
        // The file goes first and the metadata follows it. The mv program is used because rename()
        // fails between two volumes.
        ASSERT_EQ(kest::sandbox::RunProgram({"/bin/mv", c.from, c.to}), 0);
        // The -1 leaves the volume's kind to be found by the call; a caller that knows it can hand
        // it over, as the upgrade test does with KEST_FS_EXT3.
        EXPECT_EQ(KESTEARename(c.from.c_str(), c.to.c_str(), -1, &kNoIndex), 0)
            << std::hex << QLIBCErrGet();
        const std::string toDir = kest::base::PathFolder(c.to);
        // After a move elsewhere the emptied "@eaDir" has to be gone as well, not only the entries
        // in it.
        EXPECT_EQ(Listing("/volume1/s/@eaDir"), c.fromEADir);
        EXPECT_EQ(Listing(toDir + "/@eaDir"), c.toEADir);
        if (c.metadata) {
            const std::string name = kest::base::PathName(c.to);
            EXPECT_EQ(kest::test::StreamAttributes(toDir + "/@eaDir/" + name + "@KestEAStream"),
                      (kest::test::Attributes{{"user.tag", "red"}}));
            EXPECT_EQ(Listing(toDir + "/@eaDir/" + name), Names{"KEST@thumb"});
            // Moving metadata also sets the archive bit on the file in its new place. The cast
            // gives both sides the same unsigned type.
            EXPECT_EQ(kest::test::SmbBits(c.to) & KEST_SMB_ARCHIVE,
                      static_cast<uint32_t>(KEST_SMB_ARCHIVE));
        }
    }
}

TEST_F(EAFollows, AMoveToAVolumeThatCannotSyncKeepsTheMetadataWhereItWas)
{
    // Across volumes the metadata is copied: it leaves its place only once
    // the new volume holds it on its medium.
    ASSERT_EQ(mkdir("/volume1/s", 0755), 0);
    WithMetadata("/volume1/s", "a");
    ASSERT_EQ(kest::sandbox::RunProgram({"/bin/mv", "/volume1/s/a", "/volume2/a"}), 0);
    const Names all = {"a/", "a@KestEAStream", "a@KestResource"};
    // From here on a sync on the target volume fails with EIO, while writing to it still works.
    ASSERT_EQ(kest::syncsim::FailSyncs("/volume2", EIO), 0);
    // Folder, stream and resource each fail and each take one off the result, which makes -3.
    EXPECT_EQ(KESTEARename("/volume1/s/a", "/volume2/a", -1, &kNoIndex), -3) << "none of the three";
    EXPECT_EQ(Listing("/volume1/s/@eaDir"), all);
    EXPECT_EQ(Listing("/volume1/s/@eaDir/a"), Names{"KEST@thumb"});
    // The target may keep an "@eaDir" but no half-made copy in it: neither an unfilled temporary
    // name nor one starting from "a.". If the folder is missing, the "<missing>" entry passes both
    // checks.
    for (const std::string &left : Listing("/volume2/@eaDir")) {
        EXPECT_EQ(left.find(".XXXXXX"), std::string::npos) << left;
        EXPECT_EQ(left.find("a."), std::string::npos) << "no staged copy stays: " << left;
    }
    ASSERT_EQ(kest::syncsim::FailSyncs("/volume2", 0), 0);
    // The same call succeeds once syncs work again, so a failed move leaves everything needed for
    // another try.
    EXPECT_EQ(KESTEARename("/volume1/s/a", "/volume2/a", -1, &kNoIndex), 0)
        << std::hex << QLIBCErrGet();
    EXPECT_EQ(Listing("/volume2/@eaDir"), all);
    EXPECT_EQ(Listing("/volume1/s/@eaDir"), Names{"<missing>"});
}

TEST_F(EAFollows, ARenameOntoAnotherFilesFolderRemovesItFirst)
{
    ASSERT_EQ(mkdir("/volume1/s", 0755), 0);
    WithMetadata("/volume1/s", "a");
    // rename() cannot replace a folder that has entries, so this one has to be cleared before "a"
    // can take its name. The listing below also rules out a merge, in which "stale" would stay
    // beside the thumb.
    WriteFile("/volume1/s/@eaDir/b/stale", "old");
    WriteFile("/volume1/s/@eaDir/b@KestEAStream", "old stream");
    ASSERT_EQ(rename("/volume1/s/a", "/volume1/s/b"), 0);
    EXPECT_EQ(KESTEARename("/volume1/s/a", "/volume1/s/b", -1, &kNoIndex), 0);
    EXPECT_EQ(Listing("/volume1/s/@eaDir/b"), Names{"KEST@thumb"});
    EXPECT_EQ(kest::test::StreamAttributes("/volume1/s/@eaDir/b@KestEAStream"),
              (kest::test::Attributes{{"user.tag", "red"}}))
        << "a stream in the way is replaced";
}

TEST_F(EAFollows, AnOlderLayoutIsUpgradedOnTheWay)
{
    ASSERT_EQ(mkdir("/volume1/s", 0755), 0);
    WriteFile("/volume1/s/a", "data");
    // An attribute kept as a file of its own in the folder "a", with no stream beside it.
    WriteFile("/volume1/s/@eaDir/a/user.comment", "hello");
    ASSERT_EQ(rename("/volume1/s/a", "/volume1/s/b"), 0);
    EXPECT_EQ(KESTEARename("/volume1/s/a", "/volume1/s/b", KEST_FS_EXT3, &kNoIndex), 0);
    // One stream under the new name is all that remains: the folder is neither carried over as
    // "b/" nor left as "a/".
    EXPECT_EQ(Listing("/volume1/s/@eaDir"), Names{"b@KestEAStream"});
    EXPECT_EQ(kest::test::StreamAttributes("/volume1/s/@eaDir/b@KestEAStream"),
              (kest::test::Attributes{{"user.comment", "hello"}}));
}

TEST_F(EAFollows, OnFatAndNtfsTheSidecarAndFolderMove)
{
    for (const std::string root : {"/volumeUSB1/usbshare", "/volumeUSB2/usbshare"}) {
        SCOPED_TRACE(root);
        // No file is renamed here. The test sets up the state after the move, with "b" in place
        // and the metadata still under "a".
        WriteFile(root + "/b", "data");
        WriteFile(root + "/._a", "sidecar");
        // The target's name is taken, so the move has to replace this sidecar; its content is
        // checked below to tell the two apart.
        WriteFile(root + "/._b", "a sidecar in the way");
        WriteFile(root + "/@eaDir/a/KEST@thumb", "thumb");
        EXPECT_EQ(KESTEARename((root + "/a").c_str(), (root + "/b").c_str(), -1, &kNoIndex), 0);
        // The names are expected in byte order: "." before "@" before "b".
        EXPECT_EQ(Listing(root), (Names{"._b", "@eaDir/", "b"}));
        EXPECT_EQ(kest::test::ReadFile(root + "/._b"), "sidecar");
        EXPECT_EQ(Listing(root + "/@eaDir"), Names{"b/"});
        EXPECT_EQ(kest::test::SmbBits(root + "/b"), 0u) << "no archive bit";

        // Without a sidecar nothing moves: the folder stays with its file's old name.
        WriteFile(root + "/c", "data");
        // There is a folder for "x" but no "._x", and the sidecar decides whether anything moves.
        // The call still returns 0.
        WriteFile(root + "/@eaDir/x/KEST@thumb", "thumb");
        EXPECT_EQ(KESTEARename((root + "/x").c_str(), (root + "/c").c_str(), -1, &kNoIndex), 0);
        EXPECT_TRUE(Exists(root + "/@eaDir/x/KEST@thumb"));
    }
    EXPECT_EQ(KESTEARename(nullptr, "/volume1/b", -1, &kNoIndex), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST_F(EAFollows, RemovalTakesEveryLayoutAndTheEmptiedFolder)
{
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> more;  // beside the metadata of "a"
        // Chooses between the two removal calls; the one that keeps the stream takes no index
        // selector.
        bool keepStream;
        Names left;  // in "@eaDir" afterwards
    };
    // A cover goes only along with the folder, when it is the last thing in it and a plain file.
    // With another entry beside it, or as a folder itself, it stays and so does "@eaDir".
    const Case cases[] = {
        {"nothing else", {}, false, {"<missing>"}},
        {"a folder cover only", {{".cover", "jpeg"}}, false, {"<missing>"}},
        {"another file's stream", {{"b@KestEAStream", ""}}, false, {"b@KestEAStream"}},
        {"a cover and another entry",
         {{".cover", "jpeg"}, {"SYNO", ""}},
         false,
         {".cover", "SYNO"}},
        {"a cover that is a folder", {{".cover/x", ""}}, false, {".cover/"}},
        {"the stream kept", {}, true, {"a@KestEAStream"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(kest::test::RemovePaths({"/volume1/s"}));
        ASSERT_EQ(mkdir("/volume1/s", 0755), 0);
        WithMetadata("/volume1/s", "a");
        for (const auto &[name, content] : c.more) {
            // A name such as ".cover/x" makes ".cover" a folder, since writing a file makes the
            // folders above it.
            WriteFile("/volume1/s/@eaDir/" + name, content);
        }
        int rc = c.keepStream ? KESTEARemoveKeepStream("/volume1/s/a", -1)
                              : KESTEARemove("/volume1/s/a", -1, &kNoIndex);
        EXPECT_EQ(rc, 0) << std::hex << QLIBCErrGet();
        EXPECT_EQ(Listing("/volume1/s/@eaDir"), c.left);
    }
    // The switch is back off after the keeping removal.
    WithMetadata("/volume1/s", "a");
    EXPECT_EQ(KESTEARemove("/volume1/s/a", KEST_FS_EXT3, &kNoIndex), 0);
    EXPECT_FALSE(Exists("/volume1/s/@eaDir/a@KestEAStream"));
    EXPECT_EQ(KESTEARemove(nullptr, -1, &kNoIndex), -1);
}

TEST_F(EAFollows, RemovalOnEachKindOfVolume)
{
    // With "._" in front, 254 characters become 256, one more than the 255 a file name may have,
    // so no sidecar can exist for this name.
    const std::string longName(254, 'n');
    struct Case {
        const char *what;
        std::string root;
        std::string name;
        Names left;
    };
    // The files themselves stay in each list, as only metadata is removed. On FAT and NTFS the
    // sidecar and the folder go, and the emptied "@eaDir" with them; on HFS+ both are left alone.
    const Case cases[] = {
        {"FAT", "/volumeUSB1/usbshare", "a", {"a", "other"}},
        {"NTFS", "/volumeUSB2/usbshare", "a", {"a", "other"}},
        {"NTFS, a name too long for a sidecar",
         "/volumeUSB2/usbshare",
         longName,
         {"._a", "@eaDir/", longName, "other"}},
        {"HFS+: the attributes live with the file",
         "/volumeUSB3/usbshare",
         "a",
         {"._a", "@eaDir/", "a", "other"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The pattern "*" does not match names that start with a dot, so the sidecars need one of
        // their own.
        ASSERT_TRUE(kest::test::RemovePaths({c.root + "/*", c.root + "/._*"}));
        WriteFile(c.root + "/" + c.name, "data");
        WriteFile(c.root + "/other", "data");
        // The sidecar and the folder belong to "a" in each case. For the long name they are
        // another file's metadata and have to survive its removal.
        WriteFile(c.root + "/._a", "sidecar");
        WriteFile(c.root + "/@eaDir/a/KEST@thumb", "thumb");
        EXPECT_EQ(KESTEARemove((c.root + "/" + c.name).c_str(), -1, &kNoIndex), 0)
            << std::hex << QLIBCErrGet();
        EXPECT_EQ(Listing(c.root), c.left);
    }
}

TEST_F(EAFollows, ARelativePathIsTakenInTheWorkingDirectory)
{
    ASSERT_EQ(mkdir("/volumeUSB1/usbshare/d", 0755), 0);
    WriteFile("/volumeUSB1/usbshare/d/._gone", "sidecar");
    // The path handed over has no folder and names no existing file, so the working directory is
    // the only clue to the volume. On a native volume "._gone" would not count as metadata.
    ASSERT_EQ(chdir("/volumeUSB1/usbshare/d"), 0);
    EXPECT_EQ(KESTEARemove("gone", -1, &kNoIndex), 0)
        << "a missing name: the working directory's volume";
    // Leaves the volume again; the check after it uses a full path and does not depend on the
    // working directory.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_FALSE(Exists("/volumeUSB1/usbshare/d/._gone")) << "removed as on FAT";
}

TEST_F(EAFollows, AnEADirGoesOnlyWhenNothingButACoverIsLeft)
{
    ASSERT_EQ(mkdir("/volume1/s", 0755), 0);
    // The path may point below "@eaDir", even at something absent such as "x/y"; the part up to
    // "@eaDir" is what counts. A folder already gone is a success, but a path without that part
    // gives -1, as does a folder still holding a stream.
    const struct {
        const char *what;
        std::vector<std::string> files;
        const char *path;
        int rc;
        bool stays;
    } cases[] = {
        {"no @eaDir in the path", {}, "/volume1/s/a", -1, false},
        {"absent", {}, "/volume1/s/@eaDir/a@KestEAStream", 0, false},
        {"empty", {"/volume1/s/@eaDir/"}, "/volume1/s/@eaDir", 0, false},
        {"a cover", {"/volume1/s/@eaDir/.cover"}, "/volume1/s/@eaDir/x/y", 0, false},
        {"a stream", {"/volume1/s/@eaDir/a@KestEAStream"}, "/volume1/s/@eaDir", -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(kest::test::RemovePaths({"/volume1/s/@eaDir"}));
        for (const std::string &file : c.files) {
            // A trailing slash in the table asks for an empty folder, which writing a file could
            // not produce.
            if (file.back() == '/') {
                ASSERT_EQ(mkdir(file.c_str(), 0777), 0);
            } else {
                WriteFile(file, "");
            }
        }
        EXPECT_EQ(EARemoveEADirIfEmpty(c.path), c.rc);
        // In the first two cases the folder was never made, so its absence only shows that the
        // call did not create it.
        EXPECT_EQ(Exists("/volume1/s/@eaDir"), c.stays);
    }
}
