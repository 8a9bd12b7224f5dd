// The copy of one file: moves that rename, existing destinations, free
// names, cancellation, FAT names and sizes, free space, and what travels
// with the data (owner, SMB attributes, times, ACL, metadata).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "path_parts.h"
#include "shares/sandboxed/ea_copy_fixture.h"
#include "kest_file_copy.h"
#include "kest_platform_stat.h"
#include "plat_vendor_file.h"
#include "qlib_err.h"
#include "qlib_stat.h"
#include "support/appliance/appliance.h"
#include "support/storage/simulated_volume.h"
#include "support/stand-ins/standin_acltool.h"

using kest::test::Exists;
using kest::test::ReadFile;
using kest::test::WriteFile;
using Calls = std::vector<std::pair<uint64_t, uint64_t>>;

namespace {

const std::string kAclTool = "/usr/kest/bin/kestacltool";

// What the callbacks saw; they take no context, so it lives here.
Calls progress;
// Counts on over several copies, so a loop that cancels has to set it back to 0 for each one.
int cancelAsked;
int cancelFrom;  // the first call that cancels; 0 never
// A change made to the source at the first progress call, while it is read.
std::string changedPath;
// Called only while changedPath is non-empty, so a test sets both; SetUp clears just the path.
void (*change)(const std::string &path, uint64_t soFar);
// One entry for each failure reported: the path handed to the callback and the error code.
std::vector<std::pair<std::string, int>> errors;

// Records the call before it changes the source, so the change falls between the first chunk and
// whatever the copy reads next.
void Progress(uint64_t done, uint64_t soFar)
{
    progress.emplace_back(done, soFar);
    if (!changedPath.empty()) {
        change(changedPath, soFar);
        // Makes the change happen once. It comes after the call because change holds a reference
        // to this very string.
        changedPath.clear();
    }
}
// Answers yes from call number cancelFrom onwards: with 2, the first call returns 0, the second
// and later ones 1.
int Cancel()
{
    ++cancelAsked;
    return cancelFrom != 0 && cancelAsked >= cancelFrom;
}
void Error(const char *path, int code)
{
    errors.emplace_back(path, code);
}
// A rename callback that finds no name: it fails and leaves the buffer untouched.
int RefuseName(const char *, char *, int)
{
    return -1;
}

// Sets the length without writing data, so a source of nearly 4 GiB can stand on a 32 MiB volume;
// it reads as zeros. A failed ASSERT leaves only this helper, and the calling test goes on.
void SparseFile(const std::string &path, uint64_t size)
{
    WriteFile(path, "");
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
}

// Gives 0 for a missing file as well as for an empty one, so it proves something only when
// compared with a size above 0.
uint64_t SizeOf(const std::string &path)
{
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Tells a renamed file from a copied one with the same content. Take the number before the move,
// since the old path is gone afterwards; a failed stat fails the test and yields 0.
ino_t InodeOf(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// Keeps the calls that begin with -copy or -enforce, in the order logged. The second prefix also
// matches -enforce-inherit.
std::vector<std::string> AclCalls()
{
    std::vector<std::string> calls;
    for (const std::string &call : kest::test::AclToolCalls()) {
        if (call.rfind(kAclTool + " -copy", 0) == 0 || call.rfind(kAclTool + " -enforce", 0) == 0) {
            calls.push_back(call);
        }
    }
    return calls;
}

// GoogleTest builds a new object for each test, so option starts zeroed every time, while the
// variables above need the reset in SetUp.
class FileCopies : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::MountVolume("/volume1", 32u << 20);
        kest::test::MountVolume("/volume2", 32u << 20);
        // Smaller than the 9 MiB sources used below, so a copy to it runs out of room, while the
        // two 32 MiB volumes can hold them.
        kest::test::MountVolume("/volume3", 4u << 20);
        kest::test::MountSimulatedVolume({"/volumeUSB1/usbshare", "vfat", "/dev/sdq1"});
        kest::test::InstallAclToolStandIn();
        progress.clear();
        cancelAsked = 0;
        cancelFrom = 0;
        changedPath.clear();
        errors.clear();
        option.pfnProgress = Progress;
        option.pfnCancel = Cancel;
        option.pfnError = Error;
    }

    // All zero means: copy rather than move, leave an existing destination alone, no rename
    // callback, no ACL copy, default owner.
    KEST_COPY_OPTION option = {};
};

}  // namespace

TEST_F(FileCopies, AMoveWithinAVolumeRenamesAndReportsTheSizeOnce)
{
    WriteFile("/volume1/a.txt", std::string(5000, 'a'));
    kest::test::WriteStream("/volume1/@eaDir/a.txt@KestEAStream", {{"user.tag", "red"}});
    ino_t inode = InodeOf("/volume1/a.txt");
    option.move = 1;
    ASSERT_EQ(KESTFileCopy("/volume1/a.txt", "/volume1/b.txt", &option), 0)
        << std::hex << QLIBCErrGet();
    EXPECT_FALSE(Exists("/volume1/a.txt"));
    EXPECT_EQ(InodeOf("/volume1/b.txt"), inode) << "renamed, not copied";
    // A rename reports the whole size as the first argument with 0 as the second, unlike a copied
    // chunk, which counts in both.
    EXPECT_EQ(progress, (Calls{{5000, 0}}));
    EXPECT_EQ(kest::test::OwnerOf("/volume1/b.txt"), (kest::test::Owner{1024, 100}));
    // The attributes live in a file of their own under @eaDir, so renaming the data alone would
    // leave them behind under the old name.
    EXPECT_EQ(kest::test::StreamAttributes("/volume1/@eaDir/b.txt@KestEAStream"),
              (kest::test::Attributes{{"user.tag", "red"}}));
    EXPECT_FALSE(Exists("/volume1/@eaDir/a.txt@KestEAStream"));
}

TEST_F(FileCopies, AnExistingDestinationByOverwrite)
{
    struct Case {
        int overwrite;
        int move;
        const char *to;  // on the source's volume or another one
        int rc;
        int code;
        const char *arrived;
        bool sourceKept;
    };
    // 0 skips and still returns 0, so a skipped move must keep its source; 1 replaces; -1 refuses
    // with an error. The moves run to both volumes because one would be a rename and the other a
    // copy, and both have to obey the same rule.
    const Case cases[] = {
        {0, 0, "/volume2/d", 0, 0, "old", true},
        {1, 0, "/volume2/d", 0, 0, "new", true},
        {-1, 0, "/volume2/d", -1, QLIB_ERR_DESTINATION_EXISTS, "old", true},
        {0, 1, "/volume2/d", 0, 0, "old", true},
        {1, 1, "/volume2/d", 0, 0, "new", false},
        {-1, 1, "/volume2/d", -1, QLIB_ERR_DESTINATION_EXISTS, "old", true},
        {0, 1, "/volume1/d", 0, 0, "old", true},
        {1, 1, "/volume1/d", 0, 0, "new", false},
        {-1, 1, "/volume1/d", -1, QLIB_ERR_DESTINATION_EXISTS, "old", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("overwrite " + std::to_string(c.overwrite) +
                     (c.move ? ", moving to " : ", copying to ") + c.to);
        // Written anew for each row, since a move that succeeded has removed the source and a
        // replaced destination no longer holds "old".
        WriteFile("/volume1/s", "new");
        WriteFile(c.to, "old");
        option.overwrite = c.overwrite;
        option.move = c.move;
        errors.clear();
        // Otherwise the code left by an earlier row could satisfy the check below.
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTFileCopy("/volume1/s", c.to, &option), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(QLIBCErrGet(), c.code);
        }
        EXPECT_EQ(ReadFile(c.to), c.arrived);
        EXPECT_EQ(Exists("/volume1/s"), c.sourceKept);
        EXPECT_EQ(errors.size(), c.rc == 0 ? 0u : 1u)
            << "the error callback hears of failures only";
    }
}

TEST_F(FileCopies, TheRenameCallbackGivesTheCopyAFreeName)
{
    WriteFile("/volume1/a.txt", "new");
    WriteFile("/volume2/a.txt", "old");
    option.pfnRename = KESTFileCopyUniqueName;
    ASSERT_EQ(KESTFileCopy("/volume1/a.txt", "/volume2/a.txt", &option), 0);
    // The second copy finds both a.txt and a (1).txt taken and goes on to (2), which is why the
    // table below expects (3).
    ASSERT_EQ(KESTFileCopy("/volume1/a.txt", "/volume2/a.txt", &option), 0);
    EXPECT_EQ(ReadFile("/volume2/a.txt"), "old");
    EXPECT_EQ(ReadFile("/volume2/a (1).txt"), "new");
    EXPECT_EQ(ReadFile("/volume2/a (2).txt"), "new");

    // With no name to be had the copy fails rather than skips, and with a different code from the
    // one overwrite -1 gives.
    option.pfnRename = RefuseName;
    EXPECT_EQ(KESTFileCopy("/volume1/a.txt", "/volume2/a.txt", &option), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_ALREADY_EXISTS);

    struct Case {
        const char *path;
        int rc;
        const char *name;
    };
    WriteFile("/volume2/n", "");
    WriteFile("/volume2/n (1)", "");
    // The number goes before the last dot of the name: archive.tar.gz becomes archive.tar (1).gz.
    // A leading dot starts no extension, and the dot in the folder x.y does not count. This test
    // creates neither .profile nor the archive, yet both get (1): the given name is taken as
    // occupied without a look.
    const Case cases[] = {
        {"/volume2/a.txt", 0, "/volume2/a (3).txt"},
        {"/volume2/n", 0, "/volume2/n (2)"},
        {"/volume2/.profile", 0, "/volume2/.profile (1)"},
        {"/volume2/x.y/archive.tar.gz", 0, "/volume2/x.y/archive.tar (1).gz"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char out[KEST_COPY_NAME_MAX];
        EXPECT_EQ(KESTFileCopyUniqueName(c.path, out, sizeof out), c.rc);
        EXPECT_STREQ(out, c.name);
    }
    // The next free name, /volume2/a (3).txt, needs 19 bytes with its terminator; a buffer too
    // short must give an error, not a cut name.
    char small[10];
    EXPECT_EQ(KESTFileCopyUniqueName("/volume2/a.txt", small, sizeof small), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST_F(FileCopies, ACopyOrMoveOntoItselfChangesNothing)
{
    WriteFile("/volume1/a", "data");
    // A second name for the same inode, so comparing paths would not reveal that source and
    // destination are one file. Emptying the destination would destroy the only data, and removing
    // the source would lose one of the names.
    ASSERT_EQ(link("/volume1/a", "/volume1/b"), 0);
    for (int move = 0; move <= 1; ++move) {
        for (const char *to : {"/volume1/a", "/volume1/b"}) {
            SCOPED_TRACE(std::string(to) + (move ? " moved" : " copied"));
            option.move = move;
            option.overwrite = 1;
            EXPECT_EQ(KESTFileCopy("/volume1/a", to, &option), 0);
            EXPECT_EQ(ReadFile("/volume1/a"), "data");
            EXPECT_EQ(ReadFile("/volume1/b"), "data");
        }
    }
    // Never cleared in the loops, so this one check covers all four passes.
    EXPECT_EQ(progress, Calls{});
}

TEST_F(FileCopies, ADestinationThatIsNoRegularFileIsLeftAsItIs)
{
    WriteFile("/volume1/s", "new");
    WriteFile("/volume1/target", "kept");
    const struct {
        const char *what;
        void (*plant)();
        int code;
    } cases[] = {
        {"a link", [] { ASSERT_EQ(symlink("/volume1/target", "/volume2/d"), 0); },
         QLIB_ERR_GENERAL},
        {"a FIFO without a reader", [] { ASSERT_EQ(mkfifo("/volume2/d", 0600), 0); },
         QLIB_ERR_GENERAL},
        {"a folder", [] { ASSERT_EQ(mkdir("/volume2/d", 0755), 0); }, QLIB_ERR_IS_A_DIRECTORY},
    };
    // Allows replacement, so the refusals below come from the kind of destination and not from its
    // mere existence.
    option.overwrite = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        errors.clear();
        EXPECT_EQ(KESTFileCopy("/volume1/s", "/volume2/d", &option), -1);
        EXPECT_EQ(QLIBCErrGet(), c.code);
        EXPECT_EQ(errors.size(), 1u);
        struct stat st = {};
        // lstat looks at the link itself; stat would follow it to the regular file and fail the
        // next check.
        ASSERT_EQ(lstat("/volume2/d", &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << "replaced";
        ASSERT_EQ(S_ISDIR(st.st_mode) ? rmdir("/volume2/d") : unlink("/volume2/d"), 0);
    }
    EXPECT_EQ(ReadFile("/volume1/target"), "kept");
    EXPECT_EQ(ReadFile("/volume1/s"), "new");
}

// Cancelling counts as success: the copy returns 0 and the error callback stays silent, so a 0
// does not prove that the destination exists.
TEST_F(FileCopies, ACancelledCopyLeavesNoPartialFileAndKeepsTheSource)
{
    const uint64_t size = 9u << 20;
    for (int move = 0; move <= 1; ++move) {
        SCOPED_TRACE(move ? "moving" : "copying");
        SparseFile("/volume1/big", size);
        progress.clear();
        // Left at 2 or more from the copying pass, the count would cancel the moving pass at its
        // first question, before any chunk was reported.
        cancelAsked = 0;
        cancelFrom = 2;  // once the first chunk is in
        option.move = move;
        EXPECT_EQ(KESTFileCopy("/volume1/big", "/volume2/big", &option), 0);
        EXPECT_EQ(progress, (Calls{{KEST_COPY_CHUNK, KEST_COPY_CHUNK}}));
        EXPECT_FALSE(Exists("/volume2/big"));
        EXPECT_EQ(SizeOf("/volume1/big"), size);
        EXPECT_EQ(errors.size(), 0u);
    }
}

namespace {

// A save, a second later than the file's last one.
void LaterTimes(const std::string &path)
{
    struct stat st = {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += 1;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

TEST_F(FileCopies, ASourceChangedWhileItIsReadFailsTheCopyOrIsCopiedAsItWasOpened)
{
    // What the copy read is in neither place whole: a move must not remove
    // the source, nor a copy pass for one. A copy of a file that only grew
    // (a log, a download) is the file as it was when the copy opened it.
    struct Case {
        const char *what;
        void (*change)(const std::string &path, uint64_t soFar);
        uint64_t size;    // of the source afterwards
        bool copiedOpen;  // a copy (not a move) holds the file as opened
    };
    const Case cases[] = {
        {"shrinks",
         [](const std::string &path, uint64_t soFar) {
             // soFar is KEST_COPY_CHUNK at the first call, so 10 bytes are left beyond what was
             // read: the source ends early instead of vanishing at the chunk's edge.
             EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(soFar) + 10), 0);
         },
         KEST_COPY_CHUNK + 10, false},
        {"grows",
         [](const std::string &path, uint64_t) {
             EXPECT_EQ(truncate(path.c_str(), (9 << 20) + 10), 0);
         },
         (9u << 20) + 10, true},
        {"grows, written in what was copied",
         [](const std::string &path, uint64_t) {
             int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
             // Appends 4 bytes at the old end, then alters bytes from offset 100, so growth alone
             // is no proof that the part already read still holds.
             EXPECT_EQ(pwrite(fd, "more", 4, 9 << 20), 4);
             EXPECT_EQ(pwrite(fd, "saved", 5, 100), 5);
             close(fd);
         },
         (9u << 20) + 4, false},
        {"is saved again at the same size",
         [](const std::string &path, uint64_t) {
             int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
             EXPECT_EQ(pwrite(fd, "saved", 5, 100), 5);
             close(fd);
             LaterTimes(path);
         },
         9u << 20, false},
    };
    for (const Case &c : cases) {
        for (int move : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (move ? ", moving" : ", copying"));
            SparseFile("/volume1/big", 9u << 20);
            // overwrite is 0 here, so a copy left by the pass before would be skipped with a
            // return of 0 and the source never read.
            unlink("/volume2/big");
            // Set again for each pass, as Progress clears it after use, and only once the source
            // has its starting size.
            changedPath = "/volume1/big";
            change = c.change;
            option.move = move;
            errors.clear();
            QLIBCErrSetCode(0);
            // Only the copy may succeed on a grown file: a move would remove the source along with
            // the tail that the destination lacks.
            if (c.copiedOpen && !move) {
                EXPECT_EQ(KESTFileCopy("/volume1/big", "/volume2/big", &option), 0)
                    << std::hex << QLIBCErrGet();
                EXPECT_EQ(SizeOf("/volume2/big"), 9u << 20) << "the file as it was opened";
                EXPECT_EQ(errors.size(), 0u);
            } else {
                EXPECT_EQ(KESTFileCopy("/volume1/big", "/volume2/big", &option), -1);
                EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_COPY_FAILED);
                EXPECT_EQ(errors.size(), 1u);
                EXPECT_FALSE(Exists("/volume2/big")) << "no part of a copy stays";
            }
            EXPECT_EQ(SizeOf("/volume1/big"), c.size) << "the source stays as it is now";
        }
    }
}

TEST_F(FileCopies, AnEarlierCopyIsReplacedOnlyByAWholeNewOne)
{
    // Written over by a copy that fails half-way (the source saved again, no
    // room left, a link where the copy goes): the earlier copy stays whole.
    struct Case {
        const char *what;
        const char *to;
        bool saved;  // the source is saved again while it is read
    };
    const Case cases[] = {
        {"the source saved again", "/volume2/big", true},
        {"no room for the new one", "/volume3/big", false},
    };
    option.overwrite = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SparseFile("/volume1/big", 9u << 20);
        WriteFile(c.to, "the earlier copy");
        ino_t earlier = InodeOf(c.to);
        if (c.saved) {
            changedPath = "/volume1/big";
            change = [](const std::string &path, uint64_t) {
                int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
                EXPECT_EQ(pwrite(fd, "saved", 5, 100), 5);
                close(fd);
            };
        }
        // Takes 1 MiB of the 4 MiB volume, so the new copy runs out of room sooner. It is also the
        // second entry the listing of /volume3 expects below, beside big; /volume2 holds big
        // alone.
        WriteFile("/volume3/fill", std::string(1u << 20, 'f'));
        errors.clear();
        EXPECT_EQ(KESTFileCopy("/volume1/big", c.to, &option), -1);
        EXPECT_EQ(ReadFile(c.to), "the earlier copy");
        // The same inode shows that the earlier file was never put aside or rewritten as a new one
        // with equal content.
        EXPECT_EQ(InodeOf(c.to), earlier);
        EXPECT_EQ(kest::test::Listing(kest::base::PathFolder(c.to)).size(), c.saved ? 1u : 2u)
            << "nothing of the new copy is left beside it";
    }
    // A whole new one takes its place in one step.
    WriteFile("/volume1/s", "new");
    // Longer than its replacement, so bytes left over from writing in place without a truncation
    // would show.
    WriteFile("/volume2/s", "old, longer than the new one");
    ASSERT_EQ(KESTFileCopy("/volume1/s", "/volume2/s", &option), 0);
    EXPECT_EQ(ReadFile("/volume2/s"), "new");
}

TEST_F(FileCopies, AMovedFileSavedAgainOnceReadStays)
{
    // Saved while its metadata and ACL follow it: the newer file is the
    // source, which stays.
    kest::test::InstallStandIn(kAclTool,
                               "[ \"$1\" = -copy ] && printf saved > \"$2\" && "
                               "touch -m -d @$(( $(date +%s) + 5 )) \"$2\"\nexit 0\n");
    WriteFile("/volume1/a.txt", "first");
    option.move = 1;
    // Without it the tool would not be asked to copy the ACL, and the source would not change.
    option.copyAcl = 1;
    EXPECT_EQ(KESTFileCopy("/volume1/a.txt", "/volume2/a.txt", &option), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_COPY_FAILED);
    EXPECT_EQ(ReadFile("/volume1/a.txt"), "saved");
}

TEST_F(FileCopies, OnFatReservedCharactersOfTheNameBecomeDashes)
{
    WriteFile("/volume1/a:b?c.txt", "data");
    // An external volume that is not FAT, to show that the file system decides on the dashes and
    // not the kind of mount.
    kest::test::MountSimulatedVolume({"/volumeUSB2/usbshare", "ntfs", "/dev/sdr1"});
    ASSERT_EQ(KESTFileCopy("/volume1/a:b?c.txt", "/volumeUSB1/usbshare/a:b?c.txt", &option), 0);
    EXPECT_EQ(ReadFile("/volumeUSB1/usbshare/a-b-c.txt"), "data");
    EXPECT_FALSE(Exists("/volumeUSB1/usbshare/a:b?c.txt"));
    ASSERT_EQ(KESTFileCopy("/volume1/a:b?c.txt", "/volumeUSB2/usbshare/a:b?c.txt", &option), 0);
    EXPECT_EQ(ReadFile("/volumeUSB2/usbshare/a:b?c.txt"), "data") << "only FAT";

    struct Case {
        const char *path;
        int rc;
        const char *fitted;
    };
    // Each reserved character turns into one dash, six in the first row, and line breaks count as
    // reserved. Only the last part of the path is changed: the folder x:y keeps its colon. A path
    // that is relative or has no name after the slash is refused.
    const Case cases[] = {
        {"/v/x:y/a\"*<>|\\b", 0, "/v/x:y/a------b"},
        {"/v/line\nend\rx", 0, "/v/line-end-x"},
        {"/plain", 0, "/plain"},
        {"relative:name", -1, ""},
        {"/", -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char out[64] = "";
        EXPECT_EQ(KESTStrReplaceFATReservedChar(c.path, out, sizeof out), c.rc);
        if (c.rc == 0) {
            EXPECT_STREQ(out, c.fitted);
        }
    }
    char small[4];
    EXPECT_EQ(KESTStrReplaceFATReservedChar("/volume1/abcdef", small, sizeof small), -1);
}

TEST_F(FileCopies, SizeAndSpaceAreCheckedBeforeTheDestinationIsTouched)
{
    struct Case {
        const char *what;
        uint64_t size;
        const char *to;
        int code;
    };
    // A FAT file holds at most 4294967295 bytes, one less than 4 GiB, so the first two rows stand
    // on either side of that limit. The second passes it and then fails for lack of room, which
    // shows that the two checks give different codes.
    const Case cases[] = {
        {"exactly 4 GiB to FAT", 4ull << 30, "/volumeUSB1/usbshare/big",
         QLIB_ERR_TOO_LARGE_FOR_FAT},
        {"one byte less fits FAT, not the volume", (4ull << 30) - 1, "/volumeUSB1/usbshare/big",
         QLIB_ERR_NO_SPACE},
        {"129 MiB to a small volume", 129ull << 20, "/volume3/big", QLIB_ERR_NO_SPACE},
    };
    // With 0 the existing file would be skipped with a return of 0 and neither check would show.
    option.overwrite = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SparseFile("/volume1/big", c.size);
        WriteFile(c.to, "kept");
        progress.clear();
        errors.clear();
        EXPECT_EQ(KESTFileCopy("/volume1/big", c.to, &option), -1);
        EXPECT_EQ(QLIBCErrGet(), c.code);
        EXPECT_EQ(ReadFile(c.to), "kept");
        EXPECT_EQ(progress, Calls{}) << "not a byte was written";
        // The callback is given the source's path, although the destination is what has no room.
        EXPECT_EQ(errors, (std::vector<std::pair<std::string, int>>{{"/volume1/big", c.code}}));
    }
}

TEST_F(FileCopies, ADataCopyThatFailsRemovesWhatItWrote)
{
    // Under the size at which free space is checked first: the write fails.
    SparseFile("/volume1/big", 9u << 20);
    // Gives the copy an attribute and, with copyAcl, an ACL to carry over, so the empty list of
    // tool calls below means something.
    kest::test::SetSmbBits("/volume1/big", KEST_SMB_HIDDEN);
    option.copyAcl = 1;
    EXPECT_EQ(KESTFileCopy("/volume1/big", "/volume3/big", &option), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NO_SPACE);
    EXPECT_FALSE(Exists("/volume3/big"));
    EXPECT_EQ(AclCalls(), std::vector<std::string>{}) << "nothing follows a failed copy";
    EXPECT_EQ(errors,
              (std::vector<std::pair<std::string, int>>{{"/volume1/big", QLIB_ERR_NO_SPACE}}));

    option.move = 1;
    EXPECT_EQ(KESTFileCopy("/volume1/big", "/volume3/big", &option), -1);
    EXPECT_EQ(SizeOf("/volume1/big"), 9u << 20) << "a failed move keeps the source";
}

TEST_F(FileCopies, OwnerAttributesTimesAclAndMetadataArrive)
{
    // Three different times, so one stored in another's place would show.
    const KESTTIMESPEC atime = {1500000000, 1000};
    const KESTTIMESPEC mtime = {1600000000, 2000};
    const KESTTIMESPEC crtime = {1400000000, 0};
    struct Case {
        const char *what;
        const char *to;
        int keepOwner;
        uint32_t uid, gid;
        kest::test::Owner owner;
    };
    // uid and gid 0 stand for the default 1024:100 rather than root, and keepOwner wins over an
    // owner given in the option.
    const Case cases[] = {
        {"the default owner", "/volume2/a", 0, 0, 0, {1024, 100}},
        {"the option's owner", "/volume2/b", 0, 1001, 101, {1001, 101}},
        {"the source's owner", "/volume2/c", 1, 1001, 101, {1234, 4321}},
        {"FAT keeps no owner", "/volumeUSB1/usbshare/d", 0, 1001, 101, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("/volume1/s", "data", 0640);
        ASSERT_EQ(chown("/volume1/s", 1234, 4321), 0);
        kest::test::SetSmbBits("/volume1/s", KEST_SMB_ARCHIVE | KEST_SMB_HIDDEN | KEST_SMB_SYSTEM);
        kest::test::WriteStream("/volume1/@eaDir/s@KestEAStream", {{"user.tag", "red"}});
        ASSERT_EQ(setxattr("/volume1/s", kest::test::kAclMarker, "acl", 3, 0), 0);
        // Set after the content is written, because that write would move the modification time.
        QLIBFILETIMES times = {atime, mtime, crtime};
        ASSERT_EQ(
            QLIBCFileUTime("/volume1/s", QLIB_UTIME_ACCESS_MODIFY | QLIB_UTIME_CREATION, &times),
            0);
        option.keepOwner = c.keepOwner;
        option.uid = c.uid;
        option.gid = c.gid;
        option.copyAcl = 1;
        option.enforceInherit = 1;
        option.clearArchiveBit = 1;
        // The log of tool calls grows over the rows, so only the entries after this count belong
        // to the current copy.
        size_t before = AclCalls().size();

        ASSERT_EQ(KESTFileCopy("/volume1/s", c.to, &option), 0) << std::hex << QLIBCErrGet();
        KESTSTAT st;  // before the content is read, which sets its access time
        ASSERT_EQ(KESTStat(c.to, KESTST_STAT | KESTST_SMB_ATTR | KESTST_CRTIME, &st), 0);
        EXPECT_EQ(ReadFile(c.to), "data");
        EXPECT_EQ(kest::test::OwnerOf(c.to), c.owner);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        // The archive bit still arrives although clearArchiveBit is set: that option clears it at
        // the source, as checked further down.
        EXPECT_EQ(st.st_smb_attr & 0xE,
                  static_cast<uint32_t>(KEST_SMB_ARCHIVE | KEST_SMB_HIDDEN | KEST_SMB_SYSTEM));
        EXPECT_EQ(st.st_atim.tv_sec, atime.tv_sec);
        EXPECT_EQ(st.st_mtim.tv_sec, mtime.tv_sec);
        EXPECT_EQ(st.st_mtim.tv_nsec, mtime.tv_nsec);
        EXPECT_EQ(st.st_crtim.tv_sec, crtime.tv_sec);
        std::vector<std::string> calls = AclCalls();
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
        // The order matters: the ACL is copied first and inheritance enforced on the destination
        // afterwards.
        EXPECT_EQ(calls, (std::vector<std::string>{kAclTool + " -copy /volume1/s " + c.to,
                                                   kAclTool + " -enforce-inherit " + c.to}));
        char acl[8] = "";
        EXPECT_EQ(getxattr(c.to, kest::test::kAclMarker, acl, sizeof acl), 3);
        EXPECT_EQ(kest::test::SmbBits("/volume1/s") & KEST_SMB_ARCHIVE, 0u)
            << "cleared at the source";
        const std::string folder = kest::base::PathFolder(c.to);
        const std::string name = kest::base::PathName(c.to);
        // /volumeUSB1/usbshare/d has its attributes beside it in ._d, while those of /volume2/a
        // are in /volume2/@eaDir/a@KestEAStream.
        std::string metadata = std::string(c.to).rfind("/volumeUSB", 0) == 0
                                   ? folder + "/._" + name
                                   : folder + "/@eaDir/" + name + "@KestEAStream";
        EXPECT_EQ(kest::test::StreamAttributes(metadata),
                  (kest::test::Attributes{{"user.tag", "red"}}));
        // The next row then starts from a new file, without the owner, attributes and ACL marker
        // set on this one.
        unlink("/volume1/s");
    }
}
