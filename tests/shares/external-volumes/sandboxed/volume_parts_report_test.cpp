// The report of every mounted partition of a USB or eSATA disk.

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

#include "disks/sandboxed/external_fixture.h"
#include "kest_ext_volume.h"
#include "kest_extvol.h"
#include "qlib_err.h"
#include "support/storage/disk_fixture.h"
#include "support/storage/external_disks.h"
#include "support/devices/sys_block.h"
#include "support/harness/syslog_capture.h"

using kest::test::kMiB;
using kest::test::LineOnly;
using kest::test::Mounted;

namespace {

// What one reported partition shows.
struct Shown {
    // Is -1 when the disk itself is mounted rather than a partition of it, as the "/dev/sdq" case
    // below expects. Otherwise it is the number after the disk's name, so "/dev/sds2" gives 2.
    int partNo;
    std::string shareName;
    std::string sharePath;
    std::string displayName;
    std::string mountPoint;
    std::string fsType;
    int status;
    uint64_t totalMiB;

    // Compares whole entries, so one EXPECT_EQ on a vector of them checks the count, the order and
    // the contents of a report. A field added to Shown has to be added here too, or a difference
    // in it passes unnoticed.
    bool operator==(const Shown &o) const
    {
        return partNo == o.partNo && shareName == o.shareName && sharePath == o.sharePath &&
               displayName == o.displayName && mountPoint == o.mountPoint && fsType == o.fsType &&
               status == o.status && totalMiB == o.totalMiB;
    }
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails. Without it the
// message would show the bytes of the struct.
void PrintTo(const Shown &s, std::ostream *out)
{
    *out << "{" << s.partNo << ", " << s.shareName << ", " << s.sharePath << ", " << s.displayName
         << ", " << s.mountPoint << ", " << s.fsType << ", status " << s.status << ", "
         << s.totalMiB << " MiB}";
}

// The report lives on the heap (it is some 280 KB) and is only read in place.
struct Report {
    std::unique_ptr<KEST_VOL_PARTS_INFO> info = std::make_unique<KEST_VOL_PARTS_INFO>();

    // Returns the call's own result. Tests assert that it is 0 before reading the report, because
    // after a failed call the fields may still hold the fill pattern.
    int Get(const char *disk, int usb)
    {
        // The pattern replaces what an earlier call left, so a field the call does not set shows
        // up as wrong instead of passing as zero or as the previous disk's value.
        memset(info.get(), 0x55, sizeof *info);
        return KESTVolumePartsInfoGetByDev(disk, info.get(), usb);
    }
    // Flattens the first count entries in report order. The braces in the push_back below follow
    // the field order of Shown, so the two must change together.
    std::vector<Shown> Partitions() const
    {
        std::vector<Shown> shown;
        for (int i = 0; i < info->count; ++i) {
            const KEST_VOL_PART &p = info->partitions[i];
            EXPECT_EQ(p.mounted, 1);
            // EXPECT_EQ compares character pointers by address, not by text. The index entry must
            // therefore point into this very report, and a copy of the structure would still point
            // into the original.
            EXPECT_EQ(info->shareNames[i].szName, p.szShareName)
                << "the index refers to the entry's name";
            shown.push_back({p.partNo, p.szShareName, p.szSharePath, p.szDisplayName,
                             p.szMountPoint, p.szFsType, p.status, p.totalMiB});
        }
        return shown;
    }
};

// Sets up two USB disks and one eSATA disk in the tables that turn a device name into a number.
// "/dev/sdr" is in the tables but has no image yet, so tests that need its contents make one.
class PartsReport : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::SetExternalPorts();
        kest::test::MakeDiskImage("/dev/sdq", 64 * kMiB);
        kest::test::MakeDiskImage("/dev/sdu", 32 * kMiB);
        // A number is found in two steps: the first table gives the GUID of a device, the second
        // the number of that GUID. Here sdq leads to GUID-Q and so to 3, and sdr leads to GUID-R
        // and 5.
        kest::test::WriteGuidTable(KEST_USB_GUID_TAB, {{"sdq", "GUID-Q"}, {"sdr", "GUID-R"}});
        kest::test::WriteNumberMap(KEST_USB_NUMBER_MAP, {{3, "GUID-Q"}, {5, "GUID-R"}});
        kest::test::WriteGuidTable(KEST_ESATA_GUID_TAB, {{"sdu", "GUID-U"}});
        kest::test::WriteNumberMap(KEST_ESATA_NUMBER_MAP, {{1, "GUID-U"}});
    }
    Report report_;
};

TEST_F(PartsReport, EachPartitionOfAUsbDiskIsNamedByDiskNumberAndPartition)
{
    // The key joins the disk's GUID and the partition number, so this entry applies to "/dev/sdq3"
    // alone. Its share lies in a folder below the mount point, which is why sharePath and
    // mountPoint differ in the third entry.
    kest::test::WriteShareMap({{"GUID-Q|3", "Photos", "/volumeUSB3/usbshare3-3/photos"}});
    // Each line shows one source of a partition's state: plain defaults, the "corrupt" mount
    // option, and a mount that has a line but no size to ask for. The "fuseblk" type is expected
    // back as "ntfs".
    kest::test::ShowMounts({
        Mounted("/dev/sdq1", "/volumeUSB3/usbshare3-1"),
        Mounted("/dev/sdq2", "/volumeUSB3/usbshare3-2", "fuseblk", "rw,corrupt", 8 * kMiB),
        LineOnly("/dev/sdq3", "/volumeUSB3/usbshare3-3", "ext4"),
        Mounted("/dev/sdqa1", "/volumeUSB9/usbshare9-1"),  // another disk's
    });
    ASSERT_EQ(report_.Get("sdq", 1), 0);
    EXPECT_EQ(report_.Partitions(),
              (std::vector<Shown>{
                  {1, "usbshare3-1", "/volumeUSB3/usbshare3-1", "USB Disk 3 Partition 1",
                   "/volumeUSB3/usbshare3-1", "vfat", KEST_EXT_VOL_OK, 16},
                  {2, "usbshare3-2", "/volumeUSB3/usbshare3-2", "USB Disk 3 Partition 2",
                   "/volumeUSB3/usbshare3-2", "ntfs", KEST_EXT_VOL_CORRUPT, 8},
                  // statfs fails; the map names its share
                  {3, "Photos", "/volumeUSB3/usbshare3-3/photos", "USB Disk 3 Partition 3",
                   "/volumeUSB3/usbshare3-3", "ext4", KEST_EXT_VOL_UNREADABLE, 0},
              }));
    EXPECT_EQ(report_.info->number, 3);
    EXPECT_STREQ(report_.info->szDisplayName, "USB Disk 3");
    // The disk's own status stays OK although partition 2 is corrupt and partition 3 is
    // unreadable.
    EXPECT_EQ(report_.info->status, KEST_EXT_VOL_OK);
    EXPECT_EQ(report_.info->backup, 0);
    // The size of the disk image, not the sum of the partitions, which would be 16 + 8 + 0 = 24.
    EXPECT_EQ(report_.info->sizeMiB, 64u);
}

TEST_F(PartsReport, AWholeDiskMountIsOneEntryWhoseBareShareWordGetsTheNumber)
{
    const struct {
        const char *disk;
        kest::test::ExternalMount mount;
        Shown shown;
    } cases[] = {
        {"sdq",
         Mounted("/dev/sdq", "/volumeUSB3/usbshare"),
         {-1, "usbshare3", "/volumeUSB3/usbshare", "USB Disk 3", "/volumeUSB3/usbshare", "vfat", 0,
          16}},
        {"sdr",
         Mounted("/dev/sdr1", "/volumeUSB5/usbbackup"),
         {1, "usbbackup5", "/volumeUSB5/usbbackup", "USB Disk 5 Partition 1",
          "/volumeUSB5/usbbackup", "vfat", 0, 16}},
        // a folder of neither word: the share folder below it
        {"sds",
         Mounted("/dev/sds2", "/volumeUSB6/disk"),
         {2, "usbshare6", "/volumeUSB6/disk/usbshare", "USB Disk 2 Partition 2", "/volumeUSB6/disk",
          "vfat", 0, 16}},
    };
    kest::test::WriteGuidTable(KEST_USB_GUID_TAB,
                               {{"sdq", "GUID-Q"}, {"sdr", "GUID-R"}, {"sds", "GUID-S"}});
    // Gives sds the number 2 while its mount point says volumeUSB6. The expected entry tells the
    // two sources apart: the display name "USB Disk 2" follows this map, and the share name
    // "usbshare6" follows the mount point.
    kest::test::WriteNumberMap(KEST_USB_NUMBER_MAP, {{3, "GUID-Q"}, {5, "GUID-R"}, {2, "GUID-S"}});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.disk);
        kest::test::MakeDiskImage(std::string("/dev/") + c.disk, 64 * kMiB);
        kest::test::ShowMounts({c.mount});
        ASSERT_EQ(report_.Get(c.disk, 1), 0);
        EXPECT_EQ(report_.Partitions(), std::vector<Shown>{c.shown});
    }
}

// The names count the card reader as 1 although the map numbers the disk 3. The number field still
// reports 3, so it cannot be used to rebuild these names.
TEST_F(PartsReport, ACardReaderIsTheFirstSdCardWhateverItsNumber)
{
    kest::test::AddSysBlockDisk({"sdq", 0, "READER", "running", "usb-storage", true, 2048});
    kest::test::ShowMounts({Mounted("/dev/sdq1", "/volumeUSB3/usbshare3-1")});
    ASSERT_EQ(report_.Get("sdq", 1), 0);
    EXPECT_EQ(
        report_.Partitions(),
        (std::vector<Shown>{{1, "sdshare1-1", "/volumeUSB3/usbshare3-1", "SD Card 1 Partition 1",
                             "/volumeUSB3/usbshare3-1", "vfat", 0, 16}}));
    EXPECT_STREQ(report_.info->szDisplayName, "SD Card 1");
    EXPECT_EQ(report_.info->number, 3);

    // With the whole disk mounted there is no partition to name, so the share loses its "-1"
    // suffix and the display name loses "Partition 1".
    kest::test::ShowMounts({Mounted("/dev/sdq", "/volumeUSB3/usbshare")});
    ASSERT_EQ(report_.Get("sdq", 1), 0);
    ASSERT_EQ(report_.info->count, 1);
    EXPECT_STREQ(report_.info->partitions[0].szShareName, "sdshare1");
    EXPECT_STREQ(report_.info->partitions[0].szDisplayName, "SD Card 1");
}

TEST_F(PartsReport, AnESataDiskIsTheExternalSataDiskOfItsNumber)
{
    kest::test::ShowMounts({
        Mounted("/dev/sdu1", "/volumeSATA1/satashare1-1"),
        Mounted("/dev/sdu2", "/volumeSATA1/satashare", "vfat", "rw", 8 * kMiB),
    });
    // The last argument 0 selects the eSATA tables, where sdu leads to GUID-U and number 1.
    ASSERT_EQ(report_.Get("sdu", 0), 0);
    EXPECT_EQ(report_.Partitions(),
              (std::vector<Shown>{
                  {1, "satashare1-1", "/volumeSATA1/satashare1-1",
                   "External SATA Disk1 Partition 1", "/volumeSATA1/satashare1-1", "vfat", 0, 16},
                  // eSATA shares get no number appended
                  {2, "satashare", "/volumeSATA1/satashare", "External SATA Disk1 Partition 2",
                   "/volumeSATA1/satashare", "vfat", 0, 8},
              }));
    EXPECT_STREQ(report_.info->szDisplayName, "External SATA Disk1");
    EXPECT_EQ(report_.info->sizeMiB, 32u);
}

TEST_F(PartsReport, ADiskOfANameThatPrefixesAnotherGetsNoneOfItsLines)
{
    kest::test::MakeDiskImage("/dev/sdg", 32 * kMiB);
    kest::test::ShowMounts({Mounted("/dev/sdga1", "/volumeUSB4/usbshare4-1")});
    // "sdga1" starts with "sdg", but a letter follows where a partition number would, so the line
    // belongs to the disk sdga. The call still succeeds, with an empty report.
    ASSERT_EQ(report_.Get("sdg", 1), 0);
    EXPECT_EQ(report_.info->count, 0);
}

TEST_F(PartsReport, WithoutMountedPartitionsTheDiskIsFineAndABackupDiskTellsItsFileSystem)
{
    kest::test::ShowMounts({});
    const struct {
        const char *what;
        const char *disk;
        int number;
        const char *display;
        int backup;
        const char *backupFs;
    } cases[] = {
        // unreadable and of no number, yet no damage is reported
        {"no such disk", "sdt", -1, "USB Disk ", 0, ""},
        {"a plain disk", "sdq", 3, "USB Disk 3", 0, ""},
        {"a FAT32 backup disk", "sdr", 5, "USB Disk 5", 1, "vfat"},
    };
    kest::test::MakeDiskImage("/dev/sdr", 64 * kMiB);
    kest::test::WriteBackupDisk("/dev/sdr");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(report_.Get(c.disk, 1), 0);
        EXPECT_EQ(report_.info->count, 0);
        EXPECT_EQ(report_.info->status, KEST_EXT_VOL_OK);
        EXPECT_EQ(report_.info->number, c.number);
        EXPECT_STREQ(report_.info->szDisplayName, c.display);
        EXPECT_EQ(report_.info->backup, c.backup);
        EXPECT_STREQ(report_.info->szBackupFs, c.backupFs);
    }
    // The disk sdt has neither a table entry nor an image. The call returns 0 all the same, and
    // these two log lines are where the missing number and size are told.
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "volume_parts_info_get_by_dev.cpp:%d Dev:sdt cannot find PostfixNumber."));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "volume_parts_info_get_by_dev.cpp:%d failed to get disk 'sdt' size"));

    // Mounted, a backup disk's partition is its backup share.
    kest::test::ShowMounts({Mounted("/dev/sdr1", "/volumeUSB5/disk")});
    // The mount folder "disk" is neither share word, so the share is the folder below it, here
    // "usbbackup" instead of "usbshare". Its name carries no 5, unlike "usbshare6" for sds above.
    ASSERT_EQ(report_.Get("sdr", 1), 0);
    EXPECT_EQ(report_.Partitions(),
              (std::vector<Shown>{{1, "usbbackup", "/volumeUSB5/disk/usbbackup",
                                   "USB Disk 5 Partition 1", "/volumeUSB5/disk", "vfat", 0, 16}}));
    EXPECT_EQ(report_.info->backup, 1);

    // Cleared first, so that the code read afterwards can only come from the call with the null
    // disk name.
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTVolumePartsInfoGetByDev(nullptr, report_.info.get(), 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

}  // namespace
