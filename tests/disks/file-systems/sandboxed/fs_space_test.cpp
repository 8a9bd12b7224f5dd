// Free space, file-system kinds and devices of the mounted volumes.

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/statfs.h>
#include <syslog.h>
#include <unistd.h>

#include "kest_fs.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

using kest::test::MountImageVolume;
using kest::test::MountVolume;
using kest::test::WriteFile;

namespace {

// Mounts volumes of known kinds and device names, asks the library about paths in them, and
// compares the answers with statfs or with tables of expected values. Some answers depend on the
// working directory, as the base of a relative path or as a fallback, so those tests change it
// before the call. Failures are told by the return value together with errno, the QLIB code or a
// log line.
constexpr uint64_t kMiB = 1ull << 20;

// Looks for a piece of text in the messages of one priority, so a test need not know the parts of
// a line that vary.
bool SyslogHasPart(int priority, const std::string &part)
{
    for (const std::string &text : kest::test::SyslogTexts(priority)) {
        if (text.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(FSAvailSize, MatchesStatfsOfTheVolume)
{
    MountVolume("/volume1", 64 * kMiB);
    WriteFile("/volume1/share/fill", std::string(5 * kMiB, 'x'));
    struct statfs st;
    ASSERT_EQ(statfs("/volume1", &st), 0);
    // f_bavail counts the blocks open to unprivileged users, which can be fewer than f_bfree where
    // blocks are reserved.
    uint64_t expected = static_cast<uint64_t>(st.f_bavail) * st.f_bsize;
    // 64 MiB less the 5 MiB just written is at most 59, so this shows that the file was really
    // counted before the answers are compared.
    EXPECT_LT(expected, 60 * kMiB);
    EXPECT_EQ(KESTGetFSAvailSize("/volume1"), expected);
    EXPECT_EQ(KESTGetFSAvailSize("/volume1/share/fill"), expected);
}

TEST(FSAvailSize, IsZeroWhenThePathCannotBeAsked)
{
    EXPECT_EQ(KESTGetFSAvailSize("/volume9/missing"), 0u);
    EXPECT_EQ(KESTGetFSAvailSize(nullptr), 0u);
    // The function name and the reason are searched for apart, as the text between the brackets is
    // left open.
    EXPECT_TRUE(SyslogHasPart(LOG_ERR, "KESTGetFSAvailSize("));
    EXPECT_TRUE(SyslogHasPart(LOG_ERR, ")bad parameter"));
}

TEST(FSType, FollowsTheStatfsMagic)
{
    MountVolume("/volume1", 8 * kMiB);
    MountImageVolume("/volume2", 16 * kMiB, "ext4", "/dev/md2");
    MountImageVolume("/volume3", 16 * kMiB, "ext2", "/dev/md3");
    const struct {
        const char *path;
        // With 1, a path that does not exist is answered for the working directory instead.
        int useCwd;
        int id;
    } cases[] = {
        {"/volume1", 0, KEST_FS_EXT3},
        {"/volume2", 0, KEST_FS_EXT3},  // ext4 shares ext2's magic
        {"/volume3/lost+found", 0, KEST_FS_EXT3},
        {"/proc", 0, KEST_FS_UNKNOWN},
        {"/proc/sys/kernel", 0, KEST_FS_EXT3},
    };
    // ext2, ext3 and ext4 all expect KEST_FS_EXT3, because statfs reports the same magic for the
    // three.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(KESTGetFSType(c.path, c.useCwd), c.id);
    }
}

TEST(FSType, FallsBackToTheWorkingDirectoryOnlyWhenAsked)
{
    MountVolume("/volume1", 8 * kMiB);
    ASSERT_EQ(chdir("/volume1"), 0);
    errno = 0;
    EXPECT_EQ(KESTGetFSType("/volume1/missing", 0), KEST_FS_UNKNOWN);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(KESTGetFSType("/volume1/missing", 1), KEST_FS_EXT3);
    // A null path means the working directory even with the flag at 0.
    EXPECT_EQ(KESTGetFSType(nullptr, 0), KEST_FS_EXT3);

    // The same missing path now gives another answer, which shows that it came from the working
    // directory.
    ASSERT_EQ(chdir("/proc"), 0);
    EXPECT_EQ(KESTGetFSType("/volume1/missing", 1), KEST_FS_UNKNOWN);
    // Only a missing path falls back: another failure is the answer.
    WriteFile("/volume1/file", "");
    // A file in the middle of the path gives ENOTDIR. The working directory is /proc and would
    // give the unknown id too, so errno shows which failure was the answer.
    EXPECT_EQ(KESTGetFSType("/volume1/file/below", 1), KEST_FS_UNKNOWN);
    EXPECT_EQ(errno, ENOTDIR);
}

TEST(FSVolPathToDevPath, NamesTheDeviceOfTheVolumeHoldingThePath)
{
    // /volume1 comes first in the mount table, and is a leading substring of /volume10.
    MountVolume("/volume1", 8 * kMiB, "/dev/md2");
    MountVolume("/volume10", 8 * kMiB, "/dev/md10");
    MountImageVolume("/volume3", 16 * kMiB, "ext4", "/dev/md3");
    WriteFile("/volume1/share/dir/file", "");
    WriteFile("/volume10/share/file", "");
    // Lies on /volume1 but leads to /volume10, so the device has to be that of the place reached,
    // /dev/md10.
    ASSERT_EQ(symlink("/volume10/share", "/volume1/share/link"), 0);
    ASSERT_EQ(chdir("/volume10"), 0);
    const struct {
        const char *path;
        const char *device;
    } cases[] = {
        {"/volume1", "/dev/md2"},         {"/volume1/share/dir/file", "/dev/md2"},
        {"/volume10/share", "/dev/md10"}, {"/volume1/share/link", "/dev/md10"},
        {"share/file", "/dev/md10"},      {"/volume3/lost+found", "/dev/md3"},
        {"/dev/sdq3", "/dev/sdq3"},
    };
    // A path that already names a device, such as /dev/sdq3, comes back as it is, though no volume
    // here is mounted from it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        char device[32] = "";
        ASSERT_EQ(KESTFSVolPathToDevPath(c.path, device, sizeof device), 0);
        EXPECT_STREQ(device, c.device);
    }
}

TEST(FSVolPathToDevPath, FailsWithoutAVolumeOrRoom)
{
    MountVolume("/volume10", 8 * kMiB, "/dev/md10");
    const struct {
        const char *path;
        // The room the call is told of. "/dev/md10" has 9 characters and needs 10 with its
        // terminator, so 9 is one too few.
        size_t size;
        int code;  // QLIB_ERR_NONE: no code set
    } cases[] = {
        {"/tmp", 32, QLIB_ERR_NONE},
        {"/volume1", 32, QLIB_ERR_OPERATION_FAILED},  // does not exist
        {"/volume10/missing", 32, QLIB_ERR_OPERATION_FAILED},
        {"/volume10", 9, QLIB_ERR_BUFFER_TOO_SMALL},
        {"/dev/sda1", 9, QLIB_ERR_BUFFER_TOO_SMALL},
        {"/volume10", 0, QLIB_ERR_BAD_PARAMETER},
        {nullptr, 32, QLIB_ERR_BAD_PARAMETER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        // Filled beforehand to show that a failed call writes nothing, not even a cut-off name.
        char device[32] = "untouched";
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTFSVolPathToDevPath(c.path, device, c.size), -1);
        EXPECT_EQ(QLIBCErrGet(), c.code);
        EXPECT_STREQ(device, "untouched");
    }
    // The smallest buffer that holds the name and its terminator.
    char device[10];
    EXPECT_EQ(KESTFSVolPathToDevPath("/volume10", device, sizeof device), 0);
    EXPECT_STREQ(device, "/dev/md10");
}

TEST(FSNames, AnUnknownNameIsLogged)
{
    EXPECT_EQ(KESTGetFSIdByName("btrfs"), -1);
    // The refused name is part of the message, so the log tells which one it was.
    EXPECT_TRUE(SyslogHasPart(LOG_ERR, " btrfs is not valid file system name."));
}

}  // namespace
