// The file system on a device, told by its superblock without mounting it.

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>

#include "kest_fs.h"
#include "qlib_err.h"
#include "sandbox/mounts.h"
#include "sandbox/run_program.h"
#include "support/appliance/appliance.h"
#include "support/storage/disk_fixture.h"
#include "support/harness/syslog_capture.h"

using kest::test::MakeDiskImage;
using kest::test::WriteAt;

namespace {

// Builds disk images under /dev names, either with the real file-system tools or by writing a few
// signature bytes at the right offset, and asks the probes what they find. ExpectProbes puts one
// device through three of them, so a kind that one knows is also shown to be declined by the
// others. The last tests cover devices that cannot be opened or read, and the lookup by a path
// instead of a device.
constexpr uint64_t kMiB = 1ull << 20;

// The answers expected for one device: a file-system id or -1 from the first two probes, and 1 or
// 0 from the last.
struct ProbeCase {
    std::string device;
    int probe;
    int extByDev;
    int reiserVariant;
};

void ExpectProbes(const ProbeCase &c)
{
    SCOPED_TRACE(c.device);
    EXPECT_EQ(KESTFSSuperblockProbe(c.device.c_str()), c.probe);
    EXPECT_EQ(KESTGetExtTypeByDev(c.device.c_str()), c.extByDev);
    EXPECT_EQ(KESTFSIsReiserVariant(c.device.c_str()), c.reiserVariant);
}

TEST(FSProbe, TellsExtByItsSuperblockAndExtentsFlag)
{
    kest::sandbox::MakeFilesystemImage("/dev/sdb", 16 * kMiB, "ext3");
    kest::sandbox::MakeFilesystemImage("/dev/sdc", 16 * kMiB, "ext4");
    kest::sandbox::MakeFilesystemImage("/dev/sdd", 16 * kMiB, "ext2");
    // ext4 without extents reads as ext3.
    kest::sandbox::MakeFilesystemImage("/dev/sde", 16 * kMiB, "ext4", {"-O", "^extent,^64bit"});
    // The extents flag alone separates the two ids: ext3 with its journal and ext2 without one
    // both read as KEST_FS_EXT3.
    ExpectProbes({"/dev/sdb", KEST_FS_EXT3, KEST_FS_EXT3, 0});
    ExpectProbes({"/dev/sdc", KEST_FS_EXT4, KEST_FS_EXT4, 0});
    ExpectProbes({"/dev/sdd", KEST_FS_EXT3, KEST_FS_EXT3, 0});
    ExpectProbes({"/dev/sde", KEST_FS_EXT3, KEST_FS_EXT3, 0});
}

TEST(FSProbe, TellsHfsPlusByTheVolumeHeaderSignature)
{
    MakeDiskImage("/dev/sdb", kMiB);
    // The HFS+ volume header starts at byte 1024, and its first two bytes are H+, or HX for the
    // case-sensitive form.
    WriteAt("/dev/sdb", 1024, "H+");
    MakeDiskImage("/dev/sdc", kMiB);
    WriteAt("/dev/sdc", 1024, "HX");
    MakeDiskImage("/dev/sdd", kMiB);
    // The same two bytes the other way round, which a comparison in the wrong byte order would
    // accept.
    WriteAt("/dev/sdd", 1024, "+H");
    ExpectProbes({"/dev/sdb", KEST_FS_HFSPLUS, -1, 0});
    ExpectProbes({"/dev/sdc", KEST_FS_HFSPLUS, -1, 0});
    ExpectProbes({"/dev/sdd", -1, -1, 0});
}

TEST(FSProbe, TellsTheReiserFSVariantFromTheStandardOne)
{
    MakeDiskImage("/dev/sdb", 40 * kMiB);
    // Given twice, -f keeps mkreiserfs from asking for confirmation.
    ASSERT_EQ(
        kest::sandbox::RunProgram({"/sbin/mkreiserfs", "-f", "-f", "-q", "/dev/sdb"}, "/dev/null"),
        0);
    MakeDiskImage("/dev/sdc", kMiB);
    // The ReiserFS superblock starts at 65536, and its magic string lies 52 bytes into it.
    WriteAt("/dev/sdc", 65536 + 52, "KeStRs2Fs");
    MakeDiskImage("/dev/sdd", kMiB);
    // The length of 9 keeps the zero byte, so this differs from the variant's magic in the last
    // character only; comparing 8 characters would take it for the variant.
    WriteAt("/dev/sdd", 65536 + 52, std::string("KeStRs2F\0", 9));
    QLIBCErrSetCode(QLIB_ERR_NONE);
    ExpectProbes({"/dev/sdb", -1, -1, 0});
    // A standard ReiserFS is not given an id, but this code tells it from a device on which
    // nothing was found.
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_PERMITTED);
    // The bare name without /dev/ is enough for the variant check to find the device.
    ExpectProbes({"sdc", -1, -1, 1});
    ExpectProbes({"/dev/sdd", -1, -1, 0});
    // A missing device and a null name both answer 0, so this check has no separate value for
    // failure.
    EXPECT_EQ(KESTFSIsReiserVariant("/dev/sdx"), 0);
    EXPECT_EQ(KESTFSIsReiserVariant(nullptr), 0);
}

TEST(FSProbe, FailsWithTheCodeOfTheStepThatFailed)
{
    // The superblock begins at 1024, so just 76 bytes of it are there: the open succeeds and the
    // read falls short.
    MakeDiskImage("/dev/sdb", 1100);  // the superblock cut short
    const struct {
        const char *device;
        int code;
    } cases[] = {
        {"/dev/sdx", QLIB_ERR_OPEN_FAILED},
        {"/dev/sdb", QLIB_ERR_READ_FAILED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTFSSuperblockProbe(c.device), -1);
        EXPECT_EQ(QLIBCErrGet(), c.code);
    }
    EXPECT_EQ(KESTFSSuperblockProbe(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "fs_superblock_probe.cpp:%d Invaild Argument (((void *)0) != szDevPath)=[0]\n"));
}

TEST(FSProbe, TellsTheExtKindOfTheVolumeHoldingAPath)
{
    kest::test::MountImageVolume("/volume1", 32 * kMiB, "ext4", "/dev/md2");
    kest::test::MountImageVolume("/volume2", 32 * kMiB, "ext3");
    kest::test::WriteFile("/volume1/share/file", "x");
    // Here ext4 and ext3 get different ids, unlike the answers of KESTGetFSType, which rest on the
    // statfs magic.
    EXPECT_EQ(KESTGetExtTypeByPath("/volume1/share/file"), KEST_FS_EXT4);
    EXPECT_EQ(KESTGetExtTypeByPath("/volume1"), KEST_FS_EXT4);
    EXPECT_EQ(KESTGetExtTypeByPath("/volume2"), KEST_FS_EXT3);
    // No volume is mounted at this path.
    EXPECT_EQ(KESTGetExtTypeByPath("/volume3"), -1);
    EXPECT_EQ(KESTGetExtTypeByPath(nullptr), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "get_ext_type_by_path.cpp:%d Invaild Argument (((void *)0) != szFSPath)=[0]\n"));
}

}  // namespace
