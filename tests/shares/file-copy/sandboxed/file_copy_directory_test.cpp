// The copy of a folder tree: what is taken and what is left, moves that
// rename, merges, cancellation and failing entries; the copy to another
// volume through "@tmp" and the folder helpers under it; a tree carried to a
// FAT volume and back; what the share move and the copy to another volume
// leave of the source when names collide, are not carried, or a folder
// cannot be read.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "path_parts.h"
#include "shares/sandboxed/ea_copy_fixture.h"
#include "kest_file_copy.h"
#include "kest_fs.h"
#include "kest_platform_stat.h"
#include "kest_share_change.h"
#include "plat_sync_sim.h"
#include "plat_vendor_file.h"
#include "qlib_err.h"
#include "qlib_stat.h"
#include "share-changes/share_folder.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"
#include "support/storage/simulated_volume.h"
#include "support/stand-ins/standin_acltool.h"
#include "tree_walk.h"
#include "shares/sandboxed/remove_paths.h"

using kest::test::Attributes;
using kest::test::Exists;
using kest::test::Listing;
using kest::test::ReadFile;
using kest::test::StreamAttributes;
using kest::test::WriteFile;
using kest::test::WriteStream;
using Names = std::vector<std::string>;
using Calls = std::vector<std::pair<uint64_t, uint64_t>>;

namespace {

// The callbacks take no context argument, so what they record lives in globals. SetUp resets them,
// since they outlive a single test.
Calls progress;
// While false, Cancel lets a copy run to its end. When true, Cancel asks for a stop as soon as one
// progress call has been recorded.
bool cancelOnceDataMoved;
// The path and error code of each failure in the order reported, so a test can check that there
// was one report and not several for the same cause.
std::vector<std::pair<std::string, int>> errors;

void Progress(uint64_t done, uint64_t soFar)
{
    progress.emplace_back(done, soFar);
}
// Returns nonzero once data has moved, not at once, so the copy is interrupted halfway, with
// something already at the destination.
int Cancel()
{
    return cancelOnceDataMoved && !progress.empty();
}
void Error(const char *path, int code)
{
    errors.emplace_back(path, code);
}

// Every path below a folder, relative to it, sorted; folders end in "/",
// links in "@".
void Walk(const std::string &root, const std::string &below, Names *names)
{
    for (std::string name : Listing(root + below)) {
        // The marker is kept as an entry, so a folder that is missing never compares equal to one
        // that is empty.
        if (name == "<missing>") {
            names->push_back(name);
            return;
        }
        struct stat st;
        // The slash has to go before lstat: with a trailing slash the call would follow a link to
        // a folder and report the folder itself.
        std::string bare = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
        if (lstat((root + below + "/" + bare).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            name += "@";
        }
        // The argument below is empty or starts with "/", so substr(1) drops that slash: "/sub"
        // and "f2.txt" give "sub/f2.txt".
        std::string relative = below.empty() ? name : below.substr(1) + "/" + name;
        names->push_back(relative);
        // A link's name ends in "@" by now, so a link to a folder is listed but not entered. That
        // keeps the walk inside the tree and out of loops.
        if (name.back() == '/') {
            Walk(root, below + "/" + bare, names);
        }
    }
}
// Sorts by the bytes of the whole relative path, so "." comes before "@" and both before letters.
// Expected lists must be written in that order. Unlike Listing, the result covers all levels and
// marks links.
Names Tree(const std::string &root)
{
    Names names;
    Walk(root, "", &names);
    std::sort(names.begin(), names.end());
    return names;
}

// Files, folders, a link, a "._" file, metadata in "@eaDir" (the folder's
// own beside it) and a "@tmp" folder.
void PlantTree(const std::string &root)
{
    // WriteFile makes the folders on the way, as nothing else here creates "sub", "deeper" or the
    // root itself.
    WriteFile(root + "/f1.txt", "one");
    WriteFile(root + "/sub/f2.txt", "two");
    WriteFile(root + "/sub/deeper/f3", "three");
    // The target is relative, so the link still resolves after the whole tree is renamed.
    ASSERT_EQ(symlink("f1.txt", (root + "/link").c_str()), 0);
    WriteFile(root + "/._x", "junk");
    WriteFile(root + "/@tmp/parked", "parked");
    WriteStream(root + "/@eaDir/f1.txt@KestEAStream", {{"user.tag", "one"}});
    WriteStream(root + "/@eaDir/sub@KestEAStream", {{"user.tag", "sub"}});
    WriteStream(root + "/sub/@eaDir/f2.txt@KestEAStream", {{"user.tag", "two"}});
    // The root's metadata lies outside the tree, in the "@eaDir" of its parent. Tree(root)
    // therefore does not show it, and tests look at it by its own path.
    WriteStream(kest::base::PathFolder(root) + "/@eaDir/" + kest::base::PathName(root) +
                    "@KestEAStream",
                {{"user.tag", "root"}});
}

// What a copy of that tree holds.
const Names kCopied = {"@eaDir/",
                       "@eaDir/f1.txt@KestEAStream",
                       "@eaDir/sub@KestEAStream",
                       "f1.txt",
                       "sub/",
                       "sub/@eaDir/",
                       "sub/@eaDir/f2.txt@KestEAStream",
                       "sub/deeper/",
                       "sub/deeper/f3",
                       "sub/f2.txt"};

// The attributes a stream is expected to hold when PlantTree or a test wrote this value to it.
Attributes Tag(const std::string &value)
{
    return {{"user.tag", value}};
}

// An unchanged inode number tells a rename from a copy followed by a removal. If stat fails the
// result is 0, with the failure already recorded.
ino_t InodeOf(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// Gives each test the same source tree on "/volume1" and three kinds of destination: an ext4
// volume, one too small for a large file, and a FAT disk. The copies report through the callbacks
// above.
class DirCopies : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::MountVolume("/volume1", 32u << 20);
        kest::test::MountImageVolume("/volume2", 32u << 20, "ext4");
        // At 4 MiB this volume is too small on purpose: the failed copy below tries to put a 9 MiB
        // file on it.
        kest::test::MountVolume("/volume3", 4u << 20);
        kest::test::MountSimulatedVolume({"/volumeUSB1/usbshare", "vfat", "/dev/sdq1"});
        kest::test::InstallAclToolStandIn();
        ASSERT_EQ(mkdir("/volume2/share", 0777), 0);
        ASSERT_EQ(mkdir("/volume3/share", 0777), 0);
        PlantTree("/volume1/share/tree");
        // The recordings are cleared after planting and before a test copies anything, so they
        // hold just that test's calls.
        progress.clear();
        errors.clear();
        cancelOnceDataMoved = false;
        option.pfnProgress = Progress;
        option.pfnCancel = Cancel;
        option.pfnError = Error;
    }

    // Starts with every member zero: a copy, not a move, without overwriting, and going on after
    // errors. Tests change single members and must set them back when a later step in the same
    // test relies on the default.
    KEST_COPY_OPTION option = {};
};

}  // namespace

TEST_F(DirCopies, ACopyTakesFilesFoldersAndTheirMetadataOnly)
{
    const KESTTIMESPEC mtime = {1600000000, 0};
    // Access and modification share one time while creation gets an earlier one, so a copy that
    // mixed them up would fail the checks below.
    QLIBFILETIMES times = {mtime, mtime, {1400000000, 0}};
    ASSERT_EQ(chmod("/volume1/share/tree/sub", 0750), 0);
    kest::test::SetSmbBits("/volume1/share/tree/sub", KEST_SMB_HIDDEN);
    ASSERT_EQ(QLIBCFileUTime("/volume1/share/tree/sub",
                             QLIB_UTIME_ACCESS_MODIFY | QLIB_UTIME_CREATION, &times),
              0);
    // Taken after the folder's mode, bits and times are set, and compared once the copy is done to
    // show that no name was added or lost at the source.
    const Names before = Tree("/volume1/share/tree");

    ASSERT_EQ(KESTFileCopyDirectory("/volume1/share/tree", "/volume2/share/tree", &option), 0)
        << std::hex << QLIBCErrGet();
    EXPECT_EQ(Tree("/volume2/share/tree"), kCopied);
    EXPECT_EQ(ReadFile("/volume2/share/tree/sub/deeper/f3"), "three");
    EXPECT_EQ(StreamAttributes("/volume2/share/tree/@eaDir/f1.txt@KestEAStream"), Tag("one"));
    EXPECT_EQ(StreamAttributes("/volume2/share/tree/@eaDir/sub@KestEAStream"), Tag("sub"));
    EXPECT_EQ(StreamAttributes("/volume2/share/tree/sub/@eaDir/f2.txt@KestEAStream"), Tag("two"));
    EXPECT_EQ(StreamAttributes("/volume2/share/@eaDir/tree@KestEAStream"), Tag("root"));
    EXPECT_EQ(Tree("/volume1/share/tree"), before) << "a copy leaves the source";

    // The folder's own mode, SMB bits, owner and times, set once its entries are in.
    KESTSTAT st;
    // The flags request the plain stat data, the SMB bits and the creation time. The checks below
    // read a field from each of the three.
    ASSERT_EQ(
        KESTStat("/volume2/share/tree/sub", KESTST_STAT | KESTST_SMB_ATTR | KESTST_CRTIME, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(st.st_smb_attr & KEST_SMB_HIDDEN, static_cast<uint32_t>(KEST_SMB_HIDDEN));
    // Making entries in a folder changes its modification time. Had the time been set before
    // f2.txt and "deeper" arrived, it would read as the time of the copy.
    EXPECT_EQ(st.st_mtim.tv_sec, mtime.tv_sec);
    EXPECT_EQ(st.st_crtim.tv_sec, 1400000000);
    // keepOwner is zero here, so the copy belongs to 1024:100, the same owner the tree copied back
    // from FAT ends up with.
    EXPECT_EQ(kest::test::OwnerOf("/volume2/share/tree/sub"), (kest::test::Owner{1024, 100}));
    EXPECT_EQ(errors.size(), 0u);
}

TEST_F(DirCopies, AMoveWithinAVolumeRenamesAndReportsTheTotalOnce)
{
    // Measured before the move, because afterwards the source path no longer exists.
    const uint64_t total = KESTGetFullDirSize("/volume1/share/tree");
    const ino_t inode = InodeOf("/volume1/share/tree");
    const Names before = Tree("/volume1/share/tree");
    option.move = 1;
    ASSERT_EQ(KESTFileCopyDirectory("/volume1/share/tree", "/volume1/share/moved", &option), 0);
    // The same inode under the new name shows that the folder was renamed and its contents were
    // not copied.
    EXPECT_EQ(InodeOf("/volume1/share/moved"), inode);
    EXPECT_EQ(Tree("/volume1/share/moved"), before) << "renamed whole, the link and \"@tmp\" too";
    // A rename moves no data piece by piece, so a progress display gets the full size in a single
    // call, with 0 as the second value.
    EXPECT_EQ(progress, (Calls{{total, 0}}));
    // The root's metadata lies beside the folder, so renaming the folder does not carry it along.
    // It has to be renamed separately, from "tree@KestEAStream" to "moved@KestEAStream".
    EXPECT_EQ(StreamAttributes("/volume1/share/@eaDir/moved@KestEAStream"), Tag("root"));
    EXPECT_FALSE(Exists("/volume1/share/@eaDir/tree@KestEAStream"));
}

// A user of the share swaps a folder on the way of a move for a link: root's
// folder it leads to stays where it is, and nothing arrives.
TEST_F(DirCopies, AMoveThroughAUsersLinkMovesNothing)
{
    kest::test::WriteFile("/etc/kest-roots/secret/key", "root's", 0600);
    ASSERT_EQ(chmod("/volume1/share", 0777), 0);
    ASSERT_EQ(symlink("/etc/kest-roots", "/volume1/share/u"), 0);
    // lchown changes the link itself. chown would follow it and hand root's folder to the user.
    ASSERT_EQ(lchown("/volume1/share/u", 1025, 100), 0);
    option.move = 1;
    // The link is a middle part of the path, "u" in "u/secret", so looking at the last part alone
    // would not reveal it. The move has to fail as a whole.
    EXPECT_EQ(KESTFileCopyDirectory("/volume1/share/u/secret", "/volume1/share/got", &option), -1);
    EXPECT_EQ(kest::test::ReadFile("/etc/kest-roots/secret/key"), "root's");
    EXPECT_FALSE(Exists("/volume1/share/got"));
}

TEST_F(DirCopies, AMergeWithOverwriteZeroKeepsWhatIsThere)
{
    for (int move = 0; move <= 1; ++move) {
        SCOPED_TRACE(move ? "moving" : "copying");
        // Planted before the first copy, so f1.txt is already in the way then, while own.txt has
        // no counterpart at the source and must survive the merge.
        WriteFile("/volume2/share/tree/f1.txt", "existing");
        WriteFile("/volume2/share/tree/own.txt", "own");
        ASSERT_EQ(KESTFileCopyDirectory("/volume1/share/tree", "/volume2/share/tree", &option), 0);
        // The first copy ran without move and filled in whatever was missing. This second run
        // therefore finds every file present, and when moving it has nothing it may take from the
        // source.
        option.move = move;
        ASSERT_EQ(KESTFileCopyDirectory("/volume1/share/tree", "/volume2/share/tree", &option), 0);
        EXPECT_EQ(ReadFile("/volume2/share/tree/f1.txt"), "existing");
        EXPECT_EQ(ReadFile("/volume2/share/tree/own.txt"), "own");
        EXPECT_EQ(ReadFile("/volume2/share/tree/sub/deeper/f3"), "three");
        EXPECT_EQ(ReadFile("/volume1/share/tree/f1.txt"), "one") << "a skipped file stays";
        EXPECT_EQ(StreamAttributes("/volume1/share/tree/@eaDir/f1.txt@KestEAStream"), Tag("one"));
        EXPECT_TRUE(Exists("/volume1/share/tree/sub")) << "merged too, so kept";
        ASSERT_TRUE(kest::test::RemovePaths({"/volume2/share/tree"}));
        // Set back so that the next round's first run is a plain copy again. Left at 1, it would
        // take the source files before the merge under test.
        option.move = 0;
    }

    // Overwrite 1 replaces, and a moved source goes.
    WriteFile("/volume2/share/tree/f1.txt", "existing");
    // Overwriting lets every file arrive, so the move may now take each from the source, together
    // with its metadata.
    option.overwrite = 1;
    option.move = 1;
    ASSERT_EQ(KESTFileCopyDirectory("/volume1/share/tree", "/volume2/share/tree", &option), 0);
    EXPECT_EQ(ReadFile("/volume2/share/tree/f1.txt"), "one");
    EXPECT_EQ(Exists("/volume1/share/tree/f1.txt"), false);
    // "sub" and "@eaDir" are gone because they were emptied. The three names left are kinds the
    // copy skips, and they keep the top folder in place.
    EXPECT_EQ(Listing("/volume1/share/tree"), (Names{"._x", "@tmp/", "link"}))
        << "what is never copied stays, so the folder does";
}

TEST_F(DirCopies, ACancelBetweenEntriesLeavesTheSourceComplete)
{
    const Names before = Tree("/volume1/share/tree");
    // Cancel now asks for a stop after the first progress call, which is somewhere inside the
    // tree.
    cancelOnceDataMoved = true;
    option.move = 1;
    // A cancelled move returns 0, like a finished one, so the return value alone does not tell a
    // caller that entries are missing.
    EXPECT_EQ(KESTFileCopyDirectory("/volume1/share/tree", "/volume2/share/tree", &option), 0);
    EXPECT_EQ(progress.size(), 1u) << "one file's data, then the walk ended";
    // Even the file whose data was copied is still at the source, although move was set.
    EXPECT_EQ(Tree("/volume1/share/tree"), before);
    EXPECT_TRUE(Exists("/volume1/share/@eaDir/tree@KestEAStream"));
    // The top folder's metadata is written when the folder is finished. Its absence at the
    // destination shows that the walk stopped before that point.
    EXPECT_FALSE(Exists("/volume2/share/@eaDir/tree@KestEAStream"))
        << "the folder was not finished";
}

TEST_F(DirCopies, AFailingEntryWithAndWithoutStopOnError)
{
    // A file where the folder "sub" would be made.
    struct Case {
        int stopOnError;
        int move;
        int rc;
    };
    // The order matters. The moving case takes f1.txt away from the source, and the case after it,
    // which stops on the error, no longer looks for that file at the destination.
    for (const Case &c : {Case{0, 0, 0}, Case{0, 1, 0}, Case{1, 0, -1}}) {
        SCOPED_TRACE(std::string(c.stopOnError ? "stop on error" : "go on") +
                     (c.move ? ", moving" : ""));
        // Also creates the destination "tree", so the copy merges into it and meets a file where
        // it needs the folder "sub".
        WriteFile("/volume2/share/tree/sub", "in the way");
        errors.clear();
        option.stopOnError = c.stopOnError;
        option.move = c.move;
        EXPECT_EQ(KESTFileCopyDirectory("/volume1/share/tree", "/volume2/share/tree", &option),
                  c.rc);
        // There is one report for the folder and none for f2.txt or "deeper", since a folder that
        // cannot be made is not entered. The path given is the destination's.
        EXPECT_EQ(errors, (std::vector<std::pair<std::string, int>>{
                              {"/volume2/share/tree/sub", QLIB_ERR_NOT_A_DIRECTORY}}));
        if (c.rc == 0) {
            EXPECT_EQ(ReadFile("/volume2/share/tree/f1.txt"), "one") << "the walk went on";
        }
        if (c.move) {
            // Files that arrived are taken from the source even though another entry failed and
            // the call returned 0.
            EXPECT_FALSE(Exists("/volume1/share/tree/f1.txt"));
            EXPECT_EQ(ReadFile("/volume1/share/tree/sub/f2.txt"), "two")
                << "the failed entry stays";
            EXPECT_EQ(StreamAttributes("/volume1/share/tree/@eaDir/sub@KestEAStream"), Tag("sub"))
                << "with its metadata";
            EXPECT_EQ(StreamAttributes("/volume1/share/tree/sub/@eaDir/f2.txt@KestEAStream"),
                      Tag("two"));
        }
        ASSERT_TRUE(kest::test::RemovePaths({"/volume2/share/tree"}));
    }
}

TEST_F(DirCopies, ToAnotherVolumeThroughTmpBesideTheDestination)
{
    // Stands for somebody else's staged copy. The moves below use the same "@tmp" and must clear
    // up their own entry without touching this one.
    WriteFile("/volume2/share/@tmp/other.1700000000", "another move's copy");
    const Names before = Tree("/volume1/share/tree");

    // A folder with content (an older copy), or anything but a folder, in the
    // way is put aside under a free name, never emptied, and the copy goes on.
    struct InTheWay {
        // Planting "tree/old.txt" makes a folder with content, and planting "tree" makes a plain
        // file, so the two cases cover both things that can be in the way.
        const char *planted;
        const char *aside;  // where it is afterwards
    };
    // Occupies number 1, so the first case must choose 2. That folder is not removed between the
    // rounds, so the second case must choose 3.
    WriteFile("/volume2/share/tree.stale.1", "an older one put aside");
    for (const InTheWay &c : {InTheWay{"/volume2/share/tree/old.txt", "tree.stale.2/old.txt"},
                              InTheWay{"/volume2/share/tree", "tree.stale.3"}}) {
        SCOPED_TRACE(c.planted);
        WriteFile(c.planted, "old");
        // The last argument 1 keeps the source, so both rounds and the later steps can use the
        // same tree. The option may be null.
        ASSERT_EQ(KESTCopyDirToExternal("/volume1/share/tree", "/volume2/share/tree", nullptr, 1),
                  0)
            << std::hex << QLIBCErrGet();
        EXPECT_EQ(Tree("/volume2/share/tree"), kCopied);
        EXPECT_EQ(ReadFile(std::string("/volume2/share/") + c.aside), "old");
        // The first 12 characters of aside are the bare name, as in "tree.stale.2", without the
        // "/old.txt" that follows in the first case.
        EXPECT_TRUE(kest::test::SyslogLike(
            LOG_WARNING,
            "folder_put_aside.cpp:%d [/volume2/share/tree] was in the way; it is "
            "kept as [/volume2/share/" +
                std::string(c.aside).substr(0, 12) + "]"));
        EXPECT_EQ(Listing("/volume2/share/@tmp"), Names{"other.1700000000"});
        EXPECT_EQ(Tree("/volume1/share/tree"), before);
        // Removes the arrived copy alone. What was put aside stays for the next round's numbering
        // and for the check after the loop.
        ASSERT_TRUE(kest::test::RemovePaths({"/volume2/share/tree"}));
    }
    EXPECT_EQ(ReadFile("/volume2/share/tree.stale.1"), "an older one put aside");
    // An empty folder is replaced instead of being put aside. Its mode 0755 differs from the 0777
    // expected below, which shows that the folder itself was exchanged.
    ASSERT_EQ(mkdir("/volume2/share/tree", 0755), 0);

    ASSERT_EQ(KESTCopyDirToExternal("/volume1/share/tree", "/volume2/share/tree", nullptr, 1), 0)
        << std::hex << QLIBCErrGet();
    EXPECT_EQ(Tree("/volume2/share/tree"), kCopied) << "in place of the empty folder";
    EXPECT_EQ(Listing("/volume2/share/@tmp"), Names{"other.1700000000"});
    struct stat st;
    ASSERT_EQ(stat("/volume2/share/tree", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777u);
    EXPECT_EQ(Tree("/volume1/share/tree"), before) << "kept when asked";

    // With 0 as the last argument the source goes, entry by entry, as far as it arrived.
    ASSERT_EQ(KESTCopyDirToExternal("/volume1/share/tree", "/volume2/share/again", nullptr, 0), 0);
    EXPECT_EQ(Tree("/volume2/share/again"), kCopied);
    // Tree lists "@tmp/parked" and "link@", so this also shows that the contents of "@tmp" are
    // untouched and that the link was not replaced by a file.
    EXPECT_EQ(Tree("/volume1/share/tree"), (Names{"._x", "@tmp/", "@tmp/parked", "link@"}))
        << "what arrived went with its metadata; what is never copied stays";
    EXPECT_TRUE(Exists("/volume1/share/@eaDir/tree@KestEAStream"))
        << "so does the folder, with its own";
    EXPECT_EQ(Listing("/volume2/share/@tmp"), Names{"other.1700000000"});
}

TEST_F(DirCopies, AFailedCopyToAnotherVolumeLeavesTheDestinationAsItWas)
{
    WriteFile("/volume1/share/tree/big", "");
    // truncate needs an existing file, hence the empty one written first. The length of 9 MiB is
    // more than twice what "/volume3" can hold, so the copy runs out of space.
    ASSERT_EQ(truncate("/volume1/share/tree/big", 9 << 20), 0);
    // An empty folder is all a copy may take the place of.
    WriteFile("/volume3/share/@tmp/other", "another");
    // The mode 0750 marks this folder, so the check after the failure can tell it from one made
    // anew.
    ASSERT_EQ(mkdir("/volume3/share/tree", 0750), 0);
    EXPECT_EQ(KESTCopyDirToExternal("/volume1/share/tree", "/volume3/share/tree", &option, 0), -1);
    // The caller sees the general copy error, not the cause on the full volume.
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_COPY_FAILED);
    struct stat st;
    // The empty folder gives way once the copy is complete, so after a failure it must still be
    // the original one, with its mode and without contents.
    ASSERT_EQ(stat("/volume3/share/tree", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    EXPECT_EQ(Listing("/volume3/share/tree"), Names{});
    EXPECT_EQ(Listing("/volume3/share/@tmp"), Names{"other"}) << "the staged copy is gone";
    EXPECT_TRUE(Exists("/volume1/share/tree/big"));

    // An empty destination is refused as a bad parameter, which tells it apart from a copy that
    // was tried and failed.
    EXPECT_EQ(KESTCopyDirToExternal("/volume1/share/tree", "", &option, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST_F(DirCopies, TheShareFolderHelpers)
{
    // A folder below a volume goes with its metadata; anything else stays.
    struct Case {
        const char *path;
        int type;
        // The result 1 does not mean that something was removed: a kept folder, a path outside the
        // volumes, a plain file and a missing folder return it too. An unknown type gives -1.
        int rc;
        bool gone;
    };
    WriteFile("/volume1/share/keep/f", "f");
    WriteFile("/tmp/outside/f", "f");
    WriteFile("/volume1/share/file", "f");
    // Each row checks a different reason to leave something alone, and the last row is the one
    // that removes a folder. The folder "keep" must survive both of its rows, since the steps
    // after the loop use it.
    const Case cases[] = {
        {"/volume1/share/keep", KEST_SHARE_DIR_KEEP, 1, false},
        {"/tmp/outside", KEST_SHARE_DIR_REMOVE, 1, false},
        {"/volume1/share/file", KEST_SHARE_DIR_REMOVE, 1, false},
        {"/volume1/share/none", KEST_SHARE_DIR_REMOVE, 1, true},
        {"/volume1/share/keep", -1, -1, false},
        {"/volume1/share/tree", KEST_SHARE_DIR_REMOVE, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " type " + std::to_string(c.type));
        EXPECT_EQ(SHAREIRemoveDir(c.path, c.type), c.rc);
        EXPECT_EQ(Exists(c.path), !c.gone);
    }
    // The metadata lies beside the folder, not in it, so removing the folder's contents would not
    // have taken it along.
    EXPECT_FALSE(Exists("/volume1/share/@eaDir/tree@KestEAStream"));
    EXPECT_EQ(SHAREIRemoveDir(nullptr, 0), -1);

    // A folder made ready: kept, or made afresh.
    ASSERT_EQ(ShareSetDestFolder("/volume1/share/keep", 1, 0777), 0);
    // With 1 as the second argument an existing folder is left with its contents.
    EXPECT_EQ(Listing("/volume1/share/keep"), Names{"f"});
    // With 0 the folder ends up empty and with the mode passed in, so whatever it held is lost.
    ASSERT_EQ(ShareSetDestFolder("/volume1/share/keep", 0, 0750), 0);
    EXPECT_EQ(Listing("/volume1/share/keep"), Names{});
    struct stat st;
    ASSERT_EQ(stat("/volume1/share/keep", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    // The parent "no" does not exist, and missing parents are not made on the way.
    EXPECT_EQ(ShareSetDestFolder("/volume1/share/no/such", 0, 0777), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_MKDIR_FAILED);
    EXPECT_EQ(ShareSetDestFolder("", 0, 0777), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST_F(DirCopies, ANativeTreeToFatAndBack)
{
    const std::string finder = kest::test::FinderInfo(0x4000, "TEXT");
    const std::string fork = "the fork";
    const KESTTIMESPEC mtime = {1600000000, 0};
    QLIBFILETIMES times = {mtime, mtime, {1400000000, 0}};
    // FAT does not allow a colon in a name, so this file has to arrive under another one. The file
    // "plain" beside it needs no change.
    WriteFile("/volume1/share/e/a:b", "colon");
    WriteFile("/volume1/share/e/plain", "plain");
    WriteFile("/volume1/share/e/sub/c", "c");
    WriteStream("/volume1/share/e/@eaDir/a:b@KestEAStream", Tag("ab"));
    // An AppleDouble file with a Finder info under entry 9 and a resource fork under entry 2.
    // Together with the stream above, "a:b" has both kinds of metadata, while "plain" has a stream
    // alone.
    WriteFile("/volume1/share/e/@eaDir/a:b@KestResource",
              kest::test::AdoubleFile({{9, finder}, {2, fork}}));
    WriteStream("/volume1/share/e/@eaDir/plain@KestEAStream", Tag("plain"));
    kest::test::SetSmbBits("/volume1/share/e/a:b", KEST_SMB_HIDDEN | KEST_SMB_SYSTEM);
    // This owner should not appear again: FAT stores none, and the copy back runs without
    // keepOwner.
    ASSERT_EQ(chown("/volume1/share/e/a:b", 1234, 4321), 0);
    // Sets the times of a file and of a folder, as a folder's times have to be applied after its
    // entries are in.
    for (const char *path : {"/volume1/share/e/a:b", "/volume1/share/e/sub"}) {
        ASSERT_EQ(QLIBCFileUTime(path, QLIB_UTIME_ACCESS_MODIFY | QLIB_UTIME_CREATION, &times), 0);
    }
    // Checks what has to survive both directions. The SMB bits are masked to the two set here, so
    // other bits a volume may report do not matter.
    auto expectAttributes = [&](const std::string &path, uint32_t smb, kest::test::Owner owner) {
        SCOPED_TRACE(path);
        KESTSTAT st;
        ASSERT_EQ(KESTStat(path.c_str(), KESTST_STAT | KESTST_SMB_ATTR | KESTST_CRTIME, &st), 0);
        EXPECT_EQ(st.st_smb_attr & (KEST_SMB_HIDDEN | KEST_SMB_SYSTEM), smb);
        EXPECT_EQ(st.st_mtim.tv_sec, mtime.tv_sec);
        EXPECT_EQ(st.st_crtim.tv_sec, 1400000000);
        EXPECT_EQ(kest::test::OwnerOf(path), owner);
    };

    // Out to FAT: names fitted, metadata in sidecars, no owner set.
    option.keepOwner = 1;
    ASSERT_EQ(KESTFileCopyDirectory("/volume1/share/e", "/volumeUSB1/usbshare/e", &option), 0)
        << std::hex << QLIBCErrGet();
    // "a:b" becomes "a-b", and its sidecar takes the fitted name as well. The folder "sub" had no
    // metadata and gets no sidecar.
    EXPECT_EQ(Tree("/volumeUSB1/usbshare/e"),
              (Names{"._a-b", "._plain", "a-b", "plain", "sub/", "sub/c"}));
    const std::string sidecar = ReadFile("/volumeUSB1/usbshare/e/._a-b");
    EXPECT_EQ(StreamAttributes("/volumeUSB1/usbshare/e/._a-b"), Tag("ab"));
    // The Finder info proper is the first 32 bytes of its entry. In a sidecar the extended
    // attributes are stored in the same entry after it, so comparing the whole entry would fail.
    EXPECT_EQ(kest::test::ParseResource(sidecar).finderInfo.substr(0, 32), finder)
        << "the attributes follow it";
    EXPECT_EQ(kest::test::ParseResource(sidecar).fork, fork);
    EXPECT_EQ(StreamAttributes("/volumeUSB1/usbshare/e/._plain"), Tag("plain"));
    // The owner 0:0 is what the mounted FAT volume shows, although keepOwner was set.
    expectAttributes("/volumeUSB1/usbshare/e/a-b", KEST_SMB_HIDDEN | KEST_SMB_SYSTEM, {0, 0});
    expectAttributes("/volumeUSB1/usbshare/e/sub", 0, {0, 0});

    // And back to a native volume: the sidecars become stream files again.
    option.keepOwner = 0;
    ASSERT_EQ(KESTFileCopyDirectory("/volumeUSB1/usbshare/e", "/volume2/share/e", &option), 0)
        << std::hex << QLIBCErrGet();
    // The name stays "a-b", since nothing records the original colon. "plain" gains a resource
    // file it did not have at first, because its sidecar is split into a stream and a resource.
    EXPECT_EQ(Tree("/volume2/share/e"),
              (Names{"@eaDir/", "@eaDir/a-b@KestEAStream", "@eaDir/a-b@KestResource",
                     "@eaDir/plain@KestEAStream", "@eaDir/plain@KestResource", "a-b", "plain",
                     "sub/", "sub/c"}));
    EXPECT_EQ(ReadFile("/volume2/share/e/a-b"), "colon");
    EXPECT_EQ(StreamAttributes("/volume2/share/e/@eaDir/a-b@KestEAStream"), Tag("ab"));
    kest::test::ResourceParts resource =
        kest::test::ParseResource(ReadFile("/volume2/share/e/@eaDir/a-b@KestResource"));
    // Compared whole this time: on the native volume the attributes are back in the stream file,
    // so nothing follows the Finder info.
    EXPECT_EQ(resource.finderInfo, finder);
    EXPECT_EQ(resource.fork, fork);
    EXPECT_EQ(StreamAttributes("/volume2/share/e/@eaDir/plain@KestEAStream"), Tag("plain"));
    EXPECT_EQ(
        kest::test::ParseResource(ReadFile("/volume2/share/e/@eaDir/plain@KestResource")).fork, "")
        << "every sidecar holds a Finder info and a fork, here empty";
    // Hidden and system bits and both times have survived two copies. The owner is the default
    // 1024:100, not the 1234:4321 of the source.
    expectAttributes("/volume2/share/e/a-b", KEST_SMB_HIDDEN | KEST_SMB_SYSTEM, {1024, 100});
    expectAttributes("/volume2/share/e/sub", 0, {1024, 100});
}

namespace {

// The two movers whose source goes once the staged copy is in place.
struct Mover {
    // Shown by SCOPED_TRACE, so a failure inside a shared check names the mover it belongs to.
    const char *name;
    std::function<int(const char *, const char *, KEST_COPY_OPTION *)> run;
};
const Mover kMovers[] = {
    {"share move",
     [](const char *from, const char *to, KEST_COPY_OPTION *option) {
         // Takes the source without a separate argument for it, unlike the copy below, where the
         // final 0 asks for that.
         return KESTShareMove(from, to, KEST_SHARE_MOVE_ALL, option);
     }},
    {"copy to another volume",
     [](const char *from, const char *to, KEST_COPY_OPTION *option) {
         return KESTCopyDirToExternal(from, to, option, 0);
     }},
};

// Moves out of one internal volume onto the FAT share folder of a USB disk.
class DataMoves : public DirCopies {
protected:
    void SetUp() override
    {
        // Has to come first: it mounts the volumes and fills the option that the next lines
        // adjust.
        DirCopies::SetUp();
        kest::test::WriteSettings("/etc.defaults/kestinfo.conf", {{"support_usb_volume", "yes"}});
        option.pfnCancel = nullptr;
    }

    // Runs each mover on a fresh copy of the source planted by plant.
    void ForEachMover(const std::function<void(const std::string &)> &plant,
                      const std::function<void(const Mover &)> &check)
    {
        for (const Mover &mover : kMovers) {
            SCOPED_TRACE(mover.name);
            // The share's "@eaDir" goes too, because metadata left by the first mover would
            // otherwise be found by the second one. The destination must be absent, so nothing has
            // to be put aside or merged.
            ASSERT_TRUE(kest::test::RemovePaths(
                {"/volume1/share/data", "/volume1/share/@eaDir", "/volumeUSB1/usbshare/data"}));
            plant("/volume1/share/data");
            // The list of errors is shared between the movers, and the checks count its entries.
            errors.clear();
            check(mover);
        }
    }
};

}  // namespace

TEST_F(DataMoves, NamesThatBecomeOneOnFatFailTheMoveAndKeepTheSource)
{
    // On FAT ":" and "?" both become "-", so each pair ends up with one name: "a:b.txt" and
    // "a-b.txt" both want "a-b.txt". If the second replaced the first, the move would go on to
    // delete the only copy of one of them.
    const std::vector<std::pair<const char *, std::function<void(const std::string &)>>> cases = {
        {"two files",
         [](const std::string &root) {
             WriteFile(root + "/a:b.txt", "colon");
             WriteFile(root + "/a-b.txt", "dash");
         }},
        {"two folders",
         [](const std::string &root) {
             WriteFile(root + "/d:e/one", "one");
             WriteFile(root + "/d-e/two", "two");
         }},
        {"a file and a folder",
         [](const std::string &root) {
             WriteFile(root + "/sub/f?g", "file");
             WriteFile(root + "/sub/f-g/inner", "inner");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        ForEachMover(c.second, [&](const Mover &mover) {
            const Names before = Tree("/volume1/share/data");
            EXPECT_EQ(mover.run("/volume1/share/data", "/volumeUSB1/usbshare/data", &option), -1);
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_COPY_FAILED);
            // One collision gives one report. Its code says why, while the call itself returns the
            // general copy error.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].second, QLIB_ERR_DESTINATION_EXISTS) << errors[0].first;
            EXPECT_EQ(Tree("/volume1/share/data"), before);
            EXPECT_FALSE(Exists("/volumeUSB1/usbshare/data"));
            // Listing marks a missing folder with an entry of its own, so an empty result means
            // that "@tmp" exists and holds nothing.
            EXPECT_EQ(Listing("/volumeUSB1/usbshare/@tmp"), Names{}) << "the staged copy is gone";
        });
    }
}

TEST_F(DataMoves, ATargetThatCannotSyncFailsTheMoveAndKeepsTheSource)
{
    // The target's medium does not take the copy in (pulled, or its
    // writeback failed): nothing of the source may go before it has.
    std::vector<Mover> movers(std::begin(kMovers), std::end(kMovers));
    movers.push_back(
        {"into an encrypted share", [](const char *from, const char *to, KEST_COPY_OPTION *option) {
             return KESTShareMove(from, to, KEST_SHARE_MOVE_INTO_ENC, option);
         }});
    movers.push_back(
        {"a file moved", [](const char *from, const char *to, KEST_COPY_OPTION *option) {
             // The caller shares one option between all movers, so move is set for this call and
             // put back afterwards. Left at 1 it would change what the other movers do.
             option->move = 1;
             int rc = KESTFileCopy((std::string(from) + "/f.txt").c_str(),
                                   (std::string(to) + "/f.txt").c_str(), option);
             option->move = 0;
             return rc;
         }});
    for (const Mover &mover : movers) {
        SCOPED_TRACE(mover.name);
        ASSERT_TRUE(kest::test::RemovePaths({"/volume1/share/data", "/volumeUSB1/usbshare/data"}));
        WriteFile("/volume1/share/data/f.txt", "f");
        WriteFile("/volume1/share/data/sub/g.txt", "g");
        // The destination exists and is empty, since the file mover needs a folder to put f.txt
        // into, and the staged movers may replace an empty one.
        ASSERT_EQ(mkdir("/volumeUSB1/usbshare/data", 0777), 0);
        const Names before = Tree("/volume1/share/data");
        // The copy itself succeeds, and the failure comes when the target is asked to store it.
        // This is the last moment at which the source can still be kept.
        ASSERT_EQ(kest::syncsim::FailSyncs("/volumeUSB1/usbshare", EIO), 0);
        QLIBCErrSetCode(0);
        EXPECT_EQ(mover.run("/volume1/share/data", "/volumeUSB1/usbshare/data", &option), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_IO);
        EXPECT_EQ(Tree("/volume1/share/data"), before);
        EXPECT_EQ(ReadFile("/volume1/share/data/sub/g.txt"), "g");
        EXPECT_EQ(Listing("/volumeUSB1/usbshare/@tmp"), Names{}) << "no staged copy is kept";

        // Runs the same mover again with syncing restored. Its success shows that the failed sync
        // alone had held back the first attempt.
        ASSERT_EQ(kest::syncsim::FailSyncs("/volumeUSB1/usbshare", 0), 0);
        // A mover that writes straight to the destination may have left files there. They are
        // cleared so that the second attempt does not meet them.
        ASSERT_TRUE(kest::test::RemovePaths({"/volumeUSB1/usbshare/data"}));
        ASSERT_EQ(mkdir("/volumeUSB1/usbshare/data", 0777), 0);
        ASSERT_EQ(mover.run("/volume1/share/data", "/volumeUSB1/usbshare/data", &option), 0)
            << std::hex << QLIBCErrGet();
        EXPECT_EQ(ReadFile("/volumeUSB1/usbshare/data/f.txt"), "f");
        // Checks f.txt alone, because the file mover leaves "sub/g.txt" where it is.
        EXPECT_FALSE(Exists("/volume1/share/data/f.txt"));
    }
}

TEST_F(DataMoves, AFileSavedAgainDuringTheMoveArrivesNewOrStays)
{
    // A file saved again at its size once it was copied (the ACL copy comes
    // after its data), also by a program that puts its modification time
    // back: its new content reaches the destination, or, when its copy made
    // again cannot be synced, the move fails and the source stays whole.
    std::vector<Mover> movers(std::begin(kMovers), std::end(kMovers));
    movers.push_back(
        {"into an encrypted share", [](const char *from, const char *to, KEST_COPY_OPTION *option) {
             return KESTShareMove(from, to, KEST_SHARE_MOVE_INTO_ENC, option);
         }});
    // "saved" is as long as "first", five bytes, so the size gives no hint of the change. The time
    // is put five seconds ahead so that it differs even when the file was written within the same
    // second.
    const std::string later = "printf saved > \"$2\"; touch -m -d @$(( $(date +%s) + 5 )) \"$2\"";
    // Puts the old modification time back after writing, so neither the size nor that time shows
    // that the content is new.
    const std::string timeKept =
        "t=$(stat -c %y \"$2\"); printf saved > \"$2\"; "
        "touch -m -d \"$t\" \"$2\"";
    struct Case {
        const char *what;
        // Refers to one of the two strings above, which must therefore outlive the cases.
        const std::string &save;
        bool fileSyncsFail;
        int rc;
    };
    const Case cases[] = {
        {"copied again", later, false, 0},
        {"saved with its modification time put back", timeKept, false, 0},
        {"its new copy cannot be synced", later, true, -1},
    };
    option.copyAcl = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The script acts on one source file, with its path resolved first in case it is given
        // through a link. The marker file limits it to one save per move: without it the copy made
        // again would find the file changed once more.
        kest::test::InstallStandIn(
            "/usr/kest/bin/kestacltool",
            "case \"$1 $(readlink -f \"$2\")\" in \"-copy /volume1/share/data/a.txt\") "
            "[ -e /.sandbox/saved ] || "
            "{ touch /.sandbox/saved; " +
                c.save + "; } ;; esac\nexit 0\n");
        // Fails the syncing of single files but not of the whole volume, which is the step the new
        // copy of one file depends on.
        ASSERT_EQ(kest::syncsim::FailSyncs("/volumeUSB1/usbshare", c.fileSyncsFail ? EIO : 0,
                                           kest::syncsim::SyncScope::kFiles),
                  0);
        for (const Mover &mover : movers) {
            SCOPED_TRACE(mover.name);
            // The marker is removed as well, or the script would do nothing for the next mover and
            // the case would pass without testing anything.
            ASSERT_TRUE(kest::test::RemovePaths({"/volume1/share/data", "/volumeUSB1/usbshare/data",
                                                 "/volumeUSB1/usbshare/@tmp", "/.sandbox/saved"}));
            WriteFile("/volume1/share/data/a.txt", "first");
            WriteFile("/volume1/share/data/sub/b.txt", "b");
            ASSERT_EQ(mkdir("/volumeUSB1/usbshare/data", 0777), 0);
            QLIBCErrSetCode(0);
            EXPECT_EQ(mover.run("/volume1/share/data", "/volumeUSB1/usbshare/data", &option), c.rc)
                << std::hex << QLIBCErrGet();
            // Guards the test itself: without the marker the file was not changed during the move,
            // and the checks below would prove nothing.
            ASSERT_TRUE(Exists("/.sandbox/saved")) << "the file was saved again";
            if (c.rc == 0) {
                EXPECT_EQ(ReadFile("/volumeUSB1/usbshare/data/a.txt"), "saved");
                EXPECT_EQ(ReadFile("/volumeUSB1/usbshare/data/sub/b.txt"), "b");
                EXPECT_FALSE(Exists("/volume1/share/data"));
            } else {
                EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_COPY_FAILED);
                EXPECT_EQ(Tree("/volume1/share/data"), (Names{"a.txt", "sub/", "sub/b.txt"}));
                // The source holds the newly saved content, so the failed move has lost neither
                // the old tree nor the change.
                EXPECT_EQ(ReadFile("/volume1/share/data/a.txt"), "saved");
            }
        }
    }
    ASSERT_EQ(kest::syncsim::FailSyncs("/volumeUSB1/usbshare", 0), 0);
}

TEST_F(DataMoves, AMoveIntoAnEncryptedShareSyncsTheLowerFolderBeforeTheSourceGoes)
{
    // The share's mount is a file system of its own over the lower folder,
    // which holds the data: that one must have taken the copy in.
    WriteFile("/volume1/share/data/f.txt", "f");
    // The lower folder of the share "data" is its name between two "@" signs, and it lies directly
    // on the USB volume.
    ASSERT_EQ(mkdir("/volumeUSB1/usbshare/@data@", 0777), 0);
    ASSERT_EQ(mkdir("/volumeUSB1/usbshare/data", 0777), 0);
    // Stands in for the encrypted mount. As a separate file system it can be synced without
    // anything reaching the USB volume below, so syncing the mount alone would report success
    // here.
    ASSERT_EQ(mount("tmpfs", "/volumeUSB1/usbshare/data", "tmpfs", 0, "size=1m"), 0);
    ASSERT_EQ(kest::syncsim::FailSyncs("/volumeUSB1/usbshare", EIO), 0);
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTShareMove("/volume1/share/data", "/volumeUSB1/usbshare/data",
                            KEST_SHARE_MOVE_INTO_ENC, &option),
              -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_IO);
    EXPECT_EQ(ReadFile("/volume1/share/data/f.txt"), "f");

    ASSERT_EQ(kest::syncsim::FailSyncs("/volumeUSB1/usbshare", 0), 0);
    // This move writes straight into the mounted share instead of staging, so the failed attempt
    // left its file there. It has to go before the retry.
    ASSERT_EQ(unlink("/volumeUSB1/usbshare/data/f.txt"), 0) << "the copy that was not taken";
    ASSERT_EQ(KESTShareMove("/volume1/share/data", "/volumeUSB1/usbshare/data",
                            KEST_SHARE_MOVE_INTO_ENC, &option),
              0)
        << std::hex << QLIBCErrGet();
    EXPECT_FALSE(Exists("/volume1/share/data"));
    // The mount covers a folder on the USB volume and is taken away again once the second move is
    // done.
    EXPECT_EQ(umount("/volumeUSB1/usbshare/data"), 0);
}

TEST_F(DataMoves, WhatTheCopyDoesNotCarryStaysAtTheSource)
{
    ForEachMover(
        [](const std::string &root) {
            WriteFile(root + "/f.txt", "f");
            WriteStream(root + "/@eaDir/f.txt@KestEAStream", Tag("f"));
            // Metadata without a file to belong to. Nothing carries it to the destination, so
            // removing "@eaDir" as a whole would lose it.
            WriteStream(root + "/@eaDir/gone.txt@KestEAStream", Tag("no file"));
            WriteFile(root + "/._orphan", "sidecar of nothing");
            WriteFile(root + "/sub/g.txt", "g");
            WriteFile(root + "/sub/@tmp/keep.txt", "keep");
            // The contrast to "sub": everything in "done" arrives, so this folder must disappear
            // from the source.
            WriteFile(root + "/done/h.txt", "h");
            ASSERT_EQ(symlink("f.txt", (root + "/link").c_str()), 0);
        },
        [&](const Mover &mover) {
            ASSERT_EQ(mover.run("/volume1/share/data", "/volumeUSB1/usbshare/data", &option), 0)
                << std::hex << QLIBCErrGet();
            // The stream of f.txt has become the sidecar "._f.txt". The orphaned sidecar, the link
            // and the "@tmp" folder are absent.
            EXPECT_EQ(Tree("/volumeUSB1/usbshare/data"),
                      (Names{"._f.txt", "done/", "done/h.txt", "f.txt", "sub/", "sub/g.txt"}));
            EXPECT_EQ(StreamAttributes("/volumeUSB1/usbshare/data/._f.txt"), Tag("f"));
            // "@eaDir" stays for the stream of gone.txt and "sub" stays for its "@tmp", while
            // f.txt, its stream and "done" are gone.
            EXPECT_EQ(Tree("/volume1/share/data"),
                      (Names{"._orphan", "@eaDir/", "@eaDir/gone.txt@KestEAStream", "link@", "sub/",
                             "sub/@tmp/", "sub/@tmp/keep.txt"}))
                << "only what arrived went, with the metadata that followed its file";
            EXPECT_EQ(ReadFile("/volume1/share/data/sub/@tmp/keep.txt"), "keep");
        });
}

namespace {

// Turns the descriptor of an open folder into one of /dev/null once, so
// that the folder's next read fails as a failing disk's would.
std::string gUnreadable;
// Serves as a progress callback, so it runs while the copy has folders open. If the wanted folder
// is not open yet, it changes nothing and tries again at the next call.
void BreakFolderRead(uint64_t, uint64_t)
{
    // Empty means that the folder was already broken, or that no test asked for it.
    if (gUnreadable.empty()) {
        return;
    }
    for (const std::string &fd : Listing("/proc/self/fd")) {
        char target[4096];
        ssize_t n = readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
        // readlink does not terminate its result, so the length is passed on. It can also fail for
        // a descriptor that was closed since the listing, which n > 0 sorts out.
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == gUnreadable) {
            int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
            ASSERT_GE(null, 0);
            // dup2 replaces the folder under the same descriptor number. The copy keeps using that
            // number and notices nothing until its next read, which fails because "/dev/null" is
            // not a folder.
            ASSERT_GE(dup2(null, std::stoi(fd)), 0);
            close(null);
            // Clearing the name keeps this to one failure and tells the test that it happened.
            gUnreadable.clear();
            return;
        }
    }
}

}  // namespace

TEST_F(DataMoves, AFolderThatCannotBeReadFailsTheMove)
{
    option.pfnProgress = BreakFolderRead;
    ForEachMover(
        [](const std::string &root) {
            WriteFile(root + "/a.txt", "a");
            WriteFile(root + "/sub/b.txt", "b");
            WriteFile(root + "/sub/c.txt", "c");
        },
        [&](const Mover &mover) {
            const Names before = Tree("/volume1/share/data");
            // Set for each mover, because the callback clears it once it has done its work.
            gUnreadable = "/volume1/share/data/sub";
            EXPECT_EQ(mover.run("/volume1/share/data", "/volumeUSB1/usbshare/data", &option), -1);
            EXPECT_TRUE(gUnreadable.empty()) << "the read was broken";
            // An error while reading must not pass for the end of the folder. Otherwise "sub"
            // would count as complete, and entries not yet seen would be missing from the copy
            // without a word.
            EXPECT_EQ(errors, (std::vector<std::pair<std::string, int>>{
                                  {"/volume1/share/data/sub", QLIB_ERR_GENERAL}}));
            EXPECT_EQ(Tree("/volume1/share/data"), before);
            EXPECT_FALSE(Exists("/volumeUSB1/usbshare/data"));
        });
}

TEST_F(DataMoves, AFolderDeeperThanAWalkGoesFailsTheMove)
{
    // Folders below the source's top, the deepest one level past the limit.
    std::string deepest = "/volume1/share/data";
    // Adds kTreeDepthMax folders below "data", which itself counts as a level. If the limit were
    // 3, this would give "data/d/d/d", four levels.
    for (int level = 1; level < kest::core::kTreeDepthMax + 1; ++level) {
        deepest += "/d";
    }
    ForEachMover(
        [&](const std::string &) { WriteFile(deepest + "/leaf.txt", "leaf"); },
        [&](const Mover &mover) {
            const Names before = Tree("/volume1/share/data");
            EXPECT_EQ(mover.run("/volume1/share/data", "/volumeUSB1/usbshare/data", &option), -1);
            // The report names the folder that is too deep, not the file in it, as that folder is
            // not entered.
            EXPECT_EQ(errors, (std::vector<std::pair<std::string, int>>{
                                  {deepest, QLIB_ERR_PATH_TOO_LONG}}));
            // The upper levels were within the limit, yet none of them may be taken from the
            // source when what lies below did not arrive.
            EXPECT_EQ(Tree("/volume1/share/data"), before);
            EXPECT_FALSE(Exists("/volumeUSB1/usbshare/data"));
        });
}
