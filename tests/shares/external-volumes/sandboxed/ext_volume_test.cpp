// One USB or eSATA disk as a volume record (its first mounted file system,
// share, shown name, sizes, damage), persistent numbers, and the disk and
// partition under a path.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "disks/sandboxed/external_fixture.h"
#include "kest_disk.h"
#include "kest_ext_volume.h"
#include "kest_extvol.h"
#include "kest_share.h"
#include "kest_volume_list.h"
#include "qlib_err.h"
#include "support/harness/capabilities.h"
#include "support/storage/disk_fixture.h"
#include "support/storage/external_disks.h"
#include "support/harness/syslog_capture.h"

using kest::test::ExternalMount;
using kest::test::kMiB;
using kest::test::LineOnly;
using kest::test::Mounted;
using kest::test::WriteFile;

namespace {

// Gives disk sdq a readable image, a GUID and, through that GUID, the number 2. Nothing is mounted
// yet: each test shows its own mount table, and the record is built from the disk's first matching
// line there. The number from the map matters only when no line matches; with one, the mount
// point's own number is shown.
class UsbVolInfo : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::SetExternalPorts();
        kest::test::MakeDiskImage("/dev/sdq", 64 * kMiB);
        kest::test::WriteGuidTable(KEST_USB_GUID_TAB, {{"sdq", "GUID-Q"}});
        kest::test::WriteNumberMap(KEST_USB_NUMBER_MAP, {{2, "GUID-Q"}});
    }

    // The record is filled with 0x55 before the call, so a field the function leaves unset shows
    // up as rubbish instead of passing for an empty string or a zero.
    static KEST_EXT_VOL_INFO Info(const char *disk = "sdq")
    {
        KEST_EXT_VOL_INFO info;
        memset(&info, 0x55, sizeof info);
        EXPECT_EQ(KESTDiskUSBDevGetVolInfo(disk, &info), 0);
        return info;
    }
};

TEST_F(UsbVolInfo, TheShareIsTheMapsForTheGuidAndPartitionElseNamedByTheMountPoint)
{
    kest::test::ShowMounts({Mounted("/dev/sdq1", "/volumeUSB2/usbshare1-1")});
    // 3 MiB and a byte in use: the free room rounds up, so used stays 3.
    WriteFile("/volumeUSB2/usbshare1-1/data", std::string(3 * kMiB + 1, 'x'));
    // The map is keyed by GUID and partition: "GUID-Q|1" fits /dev/sdq1, while "GUID-Q|2" does not
    // and counts as no entry. The fallback name is the mount folder's name followed by the
    // volume's number, so usbshare1-1 on /volumeUSB2 becomes usbshare1-12, and the share path is
    // then the mount point itself.
    const struct {
        const char *what;
        std::vector<kest::test::MappedShare> map;
        const char *shareName;
        const char *sharePath;
    } cases[] = {
        {"the partition's section",
         {{"GUID-Q|1", "Holiday", "/volumeUSB2/usbshare1-1/holiday"}},
         "Holiday",
         "/volumeUSB2/usbshare1-1/holiday"},
        {"another partition's section",
         {{"GUID-Q|2", "Holiday", "/volumeUSB2/usbshare1-1/holiday"}},
         "usbshare1-12",
         "/volumeUSB2/usbshare1-1"},
        {"no map", {}, "usbshare1-12", "/volumeUSB2/usbshare1-1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The map of the previous round has to go, or the case without a map would still find the
        // other partition's section.
        unlink(KEST_SHARE_MAP);
        if (!c.map.empty()) {
            kest::test::WriteShareMap(c.map);
        }
        KEST_EXT_VOL_INFO info = Info();
        EXPECT_STREQ(info.szShareName, c.shareName);
        EXPECT_STREQ(info.szSharePath, c.sharePath);
        EXPECT_STREQ(info.szDisplayName, "USB Disk 2") << "the number of the mount point";
        EXPECT_STREQ(info.szMountPoint, "/volumeUSB2/usbshare1-1");
        EXPECT_STREQ(info.szFsType, "vfat");
        EXPECT_EQ(info.totalMiB, 16u);
        // Used is total less free, each in MiB: a little under 13 MiB are free, which rounds up to
        // 13, and 16 - 13 = 3.
        EXPECT_EQ(info.usedMiB, 3u);
        EXPECT_EQ(info.status, KEST_EXT_VOL_OK);
    }
}

// Each case on a disk of its own: a disk's first line is the one that counts.
TEST_F(UsbVolInfo, MountPointsOfEachFormNameTheirShare)
{
    // Three fallbacks: a plain "usbshare" folder gets the volume's number appended, giving
    // usbshare1; a "usbbackup2" folder is taken as it stands, without the 3 of its volume; any
    // other folder, such as "disk", is named usbshare4 and its share lies in a usbshare folder
    // below. A file system mounted as fuseblk is reported as ntfs.
    const struct {
        const char *disk;
        ExternalMount mount;
        const char *shareName;
        const char *sharePath;
        const char *display;
        const char *fsType;
    } cases[] = {
        {"sdq", Mounted("/dev/sdq", "/volumeUSB1/usbshare", "fuseblk"), "usbshare1",
         "/volumeUSB1/usbshare", "USB Disk 1", "ntfs"},
        {"sdr", Mounted("/dev/sdr1", "/volumeUSB3/usbbackup2", "ext4"), "usbbackup2",
         "/volumeUSB3/usbbackup2", "USB Disk 3", "ext4"},
        {"sds", Mounted("/dev/sds1", "/volumeUSB4/disk", "hfsplus"), "usbshare4",
         "/volumeUSB4/disk/usbshare", "USB Disk 4", "hfsplus"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mount.volume.mountPoint);
        kest::test::MakeDiskImage(std::string("/dev/") + c.disk, 64 * kMiB);
        kest::test::ShowMounts({c.mount});
        KEST_EXT_VOL_INFO info = Info(c.disk);
        EXPECT_STREQ(info.szShareName, c.shareName);
        EXPECT_STREQ(info.szSharePath, c.sharePath);
        EXPECT_STREQ(info.szDisplayName, c.display);
        EXPECT_STREQ(info.szFsType, c.fsType);
    }

    // A backup disk mounted at a folder of neither word holds its share below.
    kest::test::WriteBackupDisk("/dev/sds");
    // The mount table still shows sds from the last round; only the disk's contents changed. The
    // name now comes out as usbbackup, with no volume number added, unlike usbshare4 before.
    KEST_EXT_VOL_INFO info = Info("sds");
    EXPECT_STREQ(info.szShareName, "usbbackup");
    EXPECT_STREQ(info.szSharePath, "/volumeUSB4/disk/usbbackup");
}

TEST_F(UsbVolInfo, DamageIsTheCorruptOptionThenAFailingStatfsOrAnUnreadableDisk)
{
    // The cases fix the precedence. The corrupt option alone gives CORRUPT and the sizes are still
    // read. A line without a real mount makes statfs fail, which overrides the option and leaves
    // the total at 0. In the last case statfs works, hence the 16, but the disk has no image to
    // read, so it is unreadable all the same.
    const struct {
        const char *what;
        const char *disk;
        ExternalMount mount;
        bool image;
        int status;
        uint64_t totalMiB;
    } cases[] = {
        {"corrupt", "sdq",
         Mounted("/dev/sdq1", "/volumeUSB1/usbshare1-1", "vfat", "rw,corrupt,relatime"), true,
         KEST_EXT_VOL_CORRUPT, 16},
        {"corrupt, statfs failing", "sdr",
         LineOnly("/dev/sdr1", "/volumeUSB2/usbshare2-1", "vfat", "rw,corrupt"), true,
         KEST_EXT_VOL_UNREADABLE, 0},
        {"the disk gone", "sds", Mounted("/dev/sds1", "/volumeUSB3/usbshare3-1"), false,
         KEST_EXT_VOL_UNREADABLE, 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.image) {
            kest::test::MakeDiskImage(std::string("/dev/") + c.disk, 64 * kMiB);
        }
        kest::test::ShowMounts({c.mount});
        KEST_EXT_VOL_INFO info = Info(c.disk);
        EXPECT_EQ(info.status, c.status);
        EXPECT_EQ(info.totalMiB, c.totalMiB);
        EXPECT_STREQ(info.szMountPoint, c.mount.volume.mountPoint.c_str());
    }
}

TEST_F(UsbVolInfo, OnlyTheDisksOwnLinesCountAndTheFirstOfThem)
{
    // The name sdq is a prefix of sdqa1, and sdq1x has a letter after its digits, so neither is a
    // partition of sdq. Of the two real ones sdq2 wins although its number is higher, because the
    // order of the table decides.
    kest::test::ShowMounts({
        Mounted("/dev/sdqa1", "/volumeUSB7/usbshare7-1"),  // another disk's
        Mounted("/dev/sdq1x", "/volumeUSB8/usbshare8-1"),
        Mounted("/dev/sdq2", "/volumeUSB1/usbshare1-2"),
        Mounted("/dev/sdq1", "/volumeUSB1/usbshare1-1"),
    });
    KEST_EXT_VOL_INFO info = Info();
    EXPECT_STREQ(info.szMountPoint, "/volumeUSB1/usbshare1-2");
    // The folder name usbshare1-2 followed by the 1 of /volumeUSB1.
    EXPECT_STREQ(info.szShareName, "usbshare1-21");
}

TEST_F(UsbVolInfo, AnUnmountedDiskIsShownByItsNumberOrAsCrashed)
{
    // Only another disk is mounted, so sdq has no line and its shown name must come from the
    // number map: GUID-Q owns 2.
    kest::test::ShowMounts({Mounted("/dev/sdr1", "/volumeUSB1/usbshare1-1")});
    KEST_EXT_VOL_INFO info = Info();
    EXPECT_STREQ(info.szDisplayName, "USB Disk 2");
    EXPECT_EQ(info.status, KEST_EXT_VOL_OK);
    EXPECT_STREQ(info.szMountPoint, "");
    EXPECT_STREQ(info.szShareName, "");

    // Number 2 now belongs to another GUID. With neither a mount nor a number left, the disk is
    // reported as crashed; the call itself still succeeds, as Info() checks.
    kest::test::WriteNumberMap(KEST_USB_NUMBER_MAP, {{2, "GUID-R"}});
    info = Info();
    EXPECT_STREQ(info.szDisplayName, "USB Crashed disk");
    EXPECT_EQ(info.status, KEST_EXT_VOL_UNREADABLE);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "disk_usb_dev_get_vol_info.cpp:%d Dev:sdq cannot find PostfixNumber.\n"));
}

TEST_F(UsbVolInfo, FailsWithoutArgumentsOrAMountTable)
{
    KEST_EXT_VOL_INFO info;
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTDiskUSBDevGetVolInfo(nullptr, &info), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTSATAGetVolInfo("sdu", nullptr), -1);

    kest::test::ShowMounts({});
    ASSERT_EQ(chmod("/.sandbox/proc/self_mounts", 0), 0);
    // Root may read a file whatever its mode, so the mode of 0 only takes effect once this right
    // is dropped. It comes after the preparations; the expected errno 13 is EACCES.
    ASSERT_TRUE(kest::test::DropFileAccessOverride());
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTDiskUSBDevGetVolInfo("sdq", &info), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "KESTDiskUSBDevGetVolInfo(%d): Failed to open /proc/mounts. (errno = 13)\n"));
    // The code is cleared again so that the eSATA call has to set it itself and cannot pass on the
    // USB call's error.
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTSATAGetVolInfo("sdu", &info), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
}

TEST(SataVolInfo, TheShareIsTheFirstESataShareAtOrBelowTheMountPoint)
{
    kest::test::SetExternalPorts();
    kest::test::MakeDiskImage("/dev/sdu", 64 * kMiB);
    // The share Archive comes first and its path begins with the text of the mount point, so
    // comparing plain prefixes would pick it. A match has to end at a slash or at the end of the
    // path, which leaves Media.
    kest::test::WriteShareConf({
        {"Archive", "/volumeSATA1/satashare1-10"},  // a longer folder, not below
        {"Media", "/volumeSATA1/satashare1-1/media"},
        {"Stick", "/volumeUSB1/usbshare"},
    });
    kest::test::ShowMounts(
        {Mounted("/dev/sdu1", "/volumeSATA1/satashare1-1", "ext4", "rw,corrupt")});
    KEST_EXT_VOL_INFO info;
    ASSERT_EQ(KESTSATAGetVolInfo("sdu", &info), 0);
    EXPECT_STREQ(info.szShareName, "Media");
    EXPECT_STREQ(info.szSharePath, "/volumeSATA1/satashare1-1/media");
    EXPECT_STREQ(info.szDisplayName, "External SATA Disk");
    EXPECT_STREQ(info.szMountPoint, "/volumeSATA1/satashare1-1");
    EXPECT_STREQ(info.szFsType, "ext4");
    EXPECT_EQ(info.status, KEST_EXT_VOL_CORRUPT);
    EXPECT_EQ(info.totalMiB, 16u);

    // A mount point that no share lies in leaves the share empty.
    kest::test::ShowMounts({Mounted("/dev/sdu2", "/volumeSATA1/satashare1-2")});
    ASSERT_EQ(KESTSATAGetVolInfo("sdu", &info), 0);
    EXPECT_STREQ(info.szMountPoint, "/volumeSATA1/satashare1-2");
    EXPECT_STREQ(info.szShareName, "");
    EXPECT_STREQ(info.szSharePath, "");
    EXPECT_EQ(info.status, KEST_EXT_VOL_OK);

    // Nothing of the disk mounted; the disk itself unreadable.
    ASSERT_EQ(KESTSATAGetVolInfo("sdv", &info), 0);
    EXPECT_STREQ(info.szMountPoint, "");
    EXPECT_STREQ(info.szDisplayName, "External SATA Disk");
    EXPECT_EQ(info.status, KEST_EXT_VOL_UNREADABLE);
}

TEST(ExtDiskNumbers, AreTheNumbersTheMapGivesTheDisksGuid)
{
    // Half a MiB more than three: the size expected further down is 3, since partial MiB are cut
    // off.
    kest::test::MakeDiskImage("/dev/sdq", 3 * kMiB + 512 * 1024);
    kest::test::WriteGuidTable(KEST_USB_GUID_TAB, {{"sdq", "GUID-Q"}, {"sdr", "GUID-R"}});
    kest::test::WriteGuidTable(KEST_ESATA_GUID_TAB, {{"sdu", "GUID-U"}});
    kest::test::WriteNumberMap(KEST_USB_NUMBER_MAP, {{1, "GUID-X"}, {12, "GUID-Q"}});
    kest::test::WriteNumberMap(KEST_ESATA_NUMBER_MAP, {{3, "GUID-U"}});
    // The port type picks the pair of tables, and both steps have to succeed: disk to GUID, then
    // GUID to number. For sdq as USB this goes through GUID-Q to 12; the same disk asked for as
    // eSATA is in neither eSATA table.
    const struct {
        const char *disk;
        int port;
        int result;
        int number;
    } cases[] = {
        {"sdq", DISK_PORT_TYPE_USB, 0, 12},
        {"sdr", DISK_PORT_TYPE_USB, -1, -1},  // its GUID owns no number
        {"sds", DISK_PORT_TYPE_USB, -1, -1},  // no GUID
        {"sdu", DISK_PORT_TYPE_ESATA, 0, 3},
        {"sdq", DISK_PORT_TYPE_ESATA, -1, -1},  // the other kind's tables
        {"sdq", DISK_PORT_TYPE_INTERNAL, -1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.disk) + " " + std::to_string(c.port));
        // Starts at a value no case expects, so the -1 after a failure is shown to be written by
        // the function.
        int number = 77;
        EXPECT_EQ(KESTDiskDevGetPostfixNumber(c.disk, &number, c.port), c.result);
        EXPECT_EQ(number, c.number);
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "disk_dev_get_postfix_number.cpp:%d DISK_PORT_TYPE unsupported 1"));
    int number = 77;
    // Looking up by GUID needs the number map alone: GUID-X has a number although no disk in the
    // GUID table carries it.
    EXPECT_EQ(KESTDiskGUIDGetPostfixNumber("GUID-X", &number, DISK_PORT_TYPE_USB), 0);
    EXPECT_EQ(number, 1);

    uint64_t size = 77;
    EXPECT_EQ(KESTDiskUSBGetInfo("sdq", &size), 0);
    EXPECT_EQ(size, 3u) << "whole MiB";
    QLIBCErrSetCode(0);
    // There is no image for sdr, so reading its size fails; the size is set to 0 and does not keep
    // the earlier 3.
    EXPECT_EQ(KESTDiskUSBGetInfo("sdr", &size), -1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_IO);
}

// Mounts the disks the lookup has to tell apart: a partition and a whole disk of sdq, an eSATA
// partition, and two that lie in USB folders without leading to a GUID, one on an internal disk
// and one on a disk that the GUID table lacks.
class ExtDevGuid : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::WriteSettings(
            "/etc.defaults/kestinfo.conf",
            {{"usbportcfg", "0xf0000"}, {"esataportcfg", "0xf00000"}, {"internalportcfg", "0xf"}});
        kest::test::WriteGuidTable(KEST_USB_GUID_TAB, {{"sdq", "GUID-Q"}});
        kest::test::WriteGuidTable(KEST_ESATA_GUID_TAB, {{"sdu", "GUID-U"}});
        kest::test::MountVolume("/volumeUSB3/usbshare3-2", kMiB, "/dev/sdq2");
        kest::test::MountVolume("/volumeUSB1/usbshare", kMiB, "/dev/sdq");
        kest::test::MountVolume("/volumeSATA1/satashare1-1", kMiB, "/dev/sdu1");
        kest::test::MountVolume("/volumeUSB2/usbshare2-1", kMiB,
                                "/dev/sda1");  // an internal disk's
        kest::test::MountVolume("/volumeUSB4/usbshare4-1", kMiB, "/dev/sdr1");  // no GUID
    }
};

TEST_F(ExtDevGuid, IsTheGuidAndPartitionOfTheExternalDiskUnderThePath)
{
    // There are three results: 1 with both outputs filled, 0 when the path is not on an external
    // disk, and -1 when the lookup fails. A whole disk mounted without a partition gives partition
    // 0.
    const struct {
        const char *path;
        int result;
        const char *guid;
        int partNo;
    } cases[] = {
        {"/volumeUSB3/usbshare3-2/x", 1, "GUID-Q", 2},
        {"/volumeUSB1/usbshare", 1, "GUID-Q", 0},
        {"/volumeSATA1/satashare1-1/a/b", 1, "GUID-U", 1},
        {"/volumeUSB2/usbshare2-1/x", 0, "(kept)", 77},
        // internal volumes are not looked at, mounted or not
        {"/volume1/x", 0, "(kept)", 77},
        {"/volumeUSB4/usbshare4-1", -1, "(kept)", 77},
        {"/volumeUSB5/usbshare5-1/x", -1, "(kept)", 77},
        {"/tmp/x", -1, "(kept)", 77},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Both outputs start with marker values, because the function may write to them only when
        // it returns 1.
        char guid[32] = "(kept)";
        int partNo = 77;
        EXPECT_EQ(KESTFSExtDevGUIDPartNumGet(c.path, guid, sizeof guid, &partNo), c.result);
        EXPECT_STREQ(guid, c.guid);
        EXPECT_EQ(partNo, c.partNo);
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "fs_ext_dev_guid_part_num_get.cpp:%d Failed to get GUID of sdr from /tmp/usbguidtab"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "fs_ext_dev_guid_part_num_get.cpp:%d Fail to get mount volume info of [/volumeUSB5/usbshare5-1/x]"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "fs_ext_dev_guid_part_num_get.cpp:%d Fail to parse volume path of [/tmp/x]"));

    char guid[4] = "";
    int partNo = 0;
    // Sizes that leave no room even for the terminator are refused as bad parameters, a different
    // error from the one for a buffer that is merely too short.
    for (int size : {0, -1}) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTFSExtDevGUIDPartNumGet("/volumeUSB1/usbshare", guid, size, &partNo), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(KESTFSExtDevGUIDPartNumGet("/volumeUSB1/usbshare", guid, sizeof guid, nullptr), -1);
    // A cut GUID would name another disk.
    QLIBCErrSetCode(0);
    // GUID-Q needs seven bytes with its terminator and the buffer has four.
    EXPECT_EQ(KESTFSExtDevGUIDPartNumGet("/volumeUSB1/usbshare", guid, sizeof guid, &partNo), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
}

}  // namespace
