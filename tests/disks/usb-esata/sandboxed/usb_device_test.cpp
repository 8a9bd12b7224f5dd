// The hot-plug tables, one USB device from the kernel's device list with its
// names from the id map, card readers and the USB backup disk.

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_extvol.h"
#include "kest_fs.h"
#include "kest_usb.h"
#include "qlib_err.h"
#include "sandbox/mounts.h"
#include "support/appliance/appliance.h"
#include "support/storage/disk_fixture.h"
#include "support/storage/external_disks.h"
#include "support/devices/sys_block.h"
#include "support/harness/syslog_capture.h"

using kest::test::UsbListDevice;
using kest::test::WriteFile;

namespace {

// The size an enumeration asks for is one pointer per name plus each name's text with its
// terminator, so the expected sizes depend on the pointer width.
constexpr int kPointer = static_cast<int>(sizeof(char *));
constexpr uint64_t kMiB = 1ull << 20;

// What one enumeration gave: the call's result, which is the number of names or -1, the bytes it
// asked for, and the names copied out of the table.
struct Listed {
    int result;
    int needed;
    std::vector<std::string> names;
};

// KESTUSBDevEnum asked as callers ask: for the size, then with a table of it.
Listed Enum(int flags)
{
    Listed listed{};
    listed.result = KESTUSBDevEnum(flags, nullptr, 0, &listed.needed);
    if (listed.result <= 0) {
        return listed;
    }
    // The division rounds down, so one more pointer is added to cover the rest: 25 bytes with
    // 8-byte pointers give 3 + 1 entries, or 32 bytes.
    std::vector<char *> table(static_cast<size_t>(listed.needed) / sizeof(char *) + 1);
    int needed = 0;
    int count = KESTUSBDevEnum(flags, table.data(), listed.needed, &needed);
    EXPECT_EQ(count, listed.result);
    EXPECT_EQ(needed, listed.needed);
    for (int i = 0; i < count; ++i) {
        // The pointers lead into the table's own memory, so the names are copied into strings
        // before the vector is freed.
        listed.names.push_back(table[static_cast<size_t>(i)]);
    }
    return listed;
}

class UsbDevEnum : public testing::Test {
protected:
    void SetUp() override
    {
        // Disk names are listed only if their device exists, which is why these are made and
        // /dev/sdz is not. The cases still expect ip3 and lp1, for which nothing is made here.
        kest::test::MakeDiskImage("/dev/sdq", kMiB);
        WriteFile("/dev/usb1", "");
        WriteFile("/dev/lp0", "");
        kest::test::MakeDiskImage("/dev/sdr", kMiB);
        kest::test::MakeDiskImage("/dev/sds", kMiB);
    }
};

TEST_F(UsbDevEnum, ListsTheNamesOfEachClassInTableOrder)
{
    // A name ends at "=" or at a tab. Lines are dropped for a one-letter name, a disk without a
    // device, a name with slashes in it and an empty line; the rest keep their order.
    WriteFile("/tmp/usbtab",
              "sdq=/devices/platform/usb2/2-1/2/5\n"
              "x=/devices/platform/usb2/2-2/2/6\n"  // too short a name
              "lp0=/devices/platform/usb1/1-1/1/3\n"
              "sdz=/devices/platform/usb1/1-2/1/4\n"  // the disk is gone
              "sd/../../etc/passwd=/devices/platform/usb1/1-3/1/7\n"
              "usb1\t/devices/platform/usb1/1-4/1/8\n"
              "ip3=/devices/platform/usb1/1-5/1/9\n"
              "\n");
    // A line needs no value to count: "sds" alone is listed.
    WriteFile("/tmp/satatab", "sdr=/devices/platform/sata/host1\nlp1=x\nsds\n");
    const struct {
        int flags;
        // The sizes are worked out from the names: "sdq" and "usb1" take 4 + 5 = 9 bytes of text
        // beside their two pointers, and adding "lp0" makes it 13 beside three.
        Listed listed;
    } cases[] = {
        {KEST_USB_DEV_DISK, {2, 2 * kPointer + 9, {"sdq", "usb1"}}},
        {KEST_USB_DEV_PRINTER, {1, kPointer + 4, {"lp0"}}},
        {KEST_USB_DEV_NET, {1, kPointer + 4, {"ip3"}}},
        {KEST_USB_DEV_DISK | KEST_USB_DEV_PRINTER, {3, 3 * kPointer + 13, {"sdq", "lp0", "usb1"}}},
        // eSATA disks come from the other table (its printer names too)
        {KEST_USB_DEV_ESATA, {2, 2 * kPointer + 8, {"sdr", "sds"}}},
        {KEST_USB_DEV_ESATA | KEST_USB_DEV_PRINTER, {3, 3 * kPointer + 12, {"sdr", "lp1", "sds"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        Listed listed = Enum(c.flags);
        EXPECT_EQ(listed.result, c.listed.result);
        EXPECT_EQ(listed.needed, c.listed.needed);
        EXPECT_EQ(listed.names, c.listed.names);
    }
}

// Pointers grow from the front of the buffer and texts from its end. With 8-byte pointers the size
// is 25: the pointers take bytes 0 to 15, "sdq" starts at 21 and "usb1" at 16, so the two halves
// meet without a gap.
TEST_F(UsbDevEnum, FillsTheTableFromBothEndsAndStopsWhenItIsShort)
{
    WriteFile("/tmp/usbtab", "sdq=/a/2/5\nusb1=/a/2/6\n");
    const int needed = 2 * kPointer + 9;
    std::vector<char> buffer(static_cast<size_t>(needed), '\x55');
    char **table = reinterpret_cast<char **>(buffer.data());
    int counted = 0;
    ASSERT_EQ(KESTUSBDevEnum(KEST_USB_DEV_DISK, table, needed, &counted), 2);
    EXPECT_EQ(table[0], buffer.data() + needed - 4) << "the first name at the very end";
    EXPECT_EQ(table[1], buffer.data() + needed - 4 - 5);
    EXPECT_STREQ(table[0], "sdq");
    EXPECT_STREQ(table[1], "usb1");

    // Cleared so that the null in the second entry shows that the short call did not write it.
    std::fill(buffer.begin(), buffer.end(), '\0');
    QLIBCErrSetCode(0);
    // One byte less leaves 12 bytes between the first pointer and the first text, with 8-byte
    // pointers, while the second name needs 8 + 5. The call fails, but what it filled before stays
    // in the table.
    EXPECT_EQ(KESTUSBDevEnum(KEST_USB_DEV_DISK, table, needed - 1, &counted), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    EXPECT_STREQ(table[0], "sdq") << "the entry that fits is filled";
    EXPECT_EQ(table[1], nullptr);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "usb_dev_enum.cpp:%d not enough memory"));
}

TEST_F(UsbDevEnum, RefusesBadArgumentsAndCountsNothingWithoutATable)
{
    int needed = 7;
    char *table[4] = {};
    const struct {
        int flags;
        char **table;
        int size;
        int *needed;
    } bad[] = {
        {KEST_USB_DEV_DISK, nullptr, 0, nullptr},
        {KEST_USB_DEV_OTHER, nullptr, 0, &needed},
        {0x20, nullptr, 0, &needed},
        {KEST_USB_DEV_DISK, nullptr, 16, &needed},
    };
    // Refused are a missing size output, a kind that cannot be listed, an unknown flag, and a size
    // given without a table. A null table is accepted only with size 0, which is how the needed
    // size is asked for.
    for (const auto &c : bad) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTUSBDevEnum(c.flags, c.table, c.size, c.needed), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    // A missing table file counts as an empty list: the result is 0, not -1, and the needed size
    // is set to 0.
    ASSERT_FALSE(kest::test::Exists("/tmp/usbtab"));
    EXPECT_EQ(KESTUSBDevEnum(KEST_USB_DEV_DISK, table, sizeof table, &needed), 0);
    EXPECT_EQ(needed, 0);
}

// Both of the last two fields must be numbers. "/2/17" is enough, but "5" has no bus field, "x/7"
// has a bus that is no number, and "/1/" ends in an empty field.
TEST(UsbNumbers, AreTheLastTwoFieldsOfTheTableValue)
{
    WriteFile("/tmp/usbtab",
              "sdq=/devices/platform/ehci/usb2/2-1/2/5\n"
              "sdr=/2/17\n"
              "sds=5\n"
              "sdt=/devices/usb1/x/7\n"
              "sdu=/devices/1/\n");
    const struct {
        const char *name;
        int result;
        int bus;
        int devNum;
    } cases[] = {
        {"sdq", 0, 2, 5},    {"sdr", 0, 2, 17},   {"sds", -1, -1, -1},
        {"sdt", -1, -1, -1}, {"sdu", -1, -1, -1}, {"sdv", -1, -1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int bus = -1;
        int devNum = -1;
        EXPECT_EQ(KESTUSBIGetNumByName(c.name, &bus, &devNum), c.result);
        EXPECT_EQ(bus, c.bus);
        EXPECT_EQ(devNum, c.devNum);
    }
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_ERR, "KESTUSBIGetNumByName(%d): format error, szValue = [5]"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "KESTUSBIGetNumByName(%d): fail to get the value for key [sdv]"));
    // Both outputs are required, so a caller that wants just the bus must still pass a place for
    // the device number.
    int bus = 0;
    EXPECT_EQ(KESTUSBIGetNumByName("sdq", &bus, nullptr), -1);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "KESTUSBIGetNumByName(%d): parameter error"));
}

// A root hub, a disk, a device without interfaces, and one without serial
// number at the end of the list without interfaces either.
const std::vector<UsbListDevice> kDevices = {
    {1, 0, 0, 1, "480", 0x1d6b, 0x0002, "Linux 6.1.0 ehci_hcd", "EHCI Host Controller",
     "0000:00:1d.0", 1, true, 0x09, 0x00, "hub"},
    {2, 1, 3, 5, "480", 0x0781, 0x5567, "SanDisk", "Cruzer", "4C530001", 1, true, 0x08, 0x06,
     "usb-storage"},
    {2, 1, 4, 6, "12", 0x0781, 0xfff0, "SanDisk", "Gadget", "GADGET-7", 0, false},
    {2, 2, 0, 7, "1.5", 0x058f, 0x6387, "Generic", "Mass Storage", "", 1, false},
};

// A lookup joins three sources set up here: the hot-plug table turns a name into bus and device
// number, these pick the entry in the kernel's list, and the id map supplies better names for its
// vendor and product.
class UsbDevInfo : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::InstallUsbIdMap();
        // The pairs match the bus and device number in kDevices, except that lp0 points to 3/1,
        // which the list does not have; the failure test relies on that.
        kest::test::WriteUsbTab(
            {{"sdq", 2, 5}, {"usb1", 2, 6}, {"sdr", 2, 7}, {"hub1", 1, 1}, {"lp0", 3, 1}});
        kest::test::WriteUsbDeviceList(kest::test::UsbDeviceListText(kDevices));
        kest::test::MakeDiskImage("/dev/sdq", kMiB);
    }
};

TEST_F(UsbDevInfo, DescribesTheDeviceOfTheTableNamesBusAndNumber)
{
    KEST_USB_DEV_INFO info;
    // Filled with a visible pattern so that a field the call forgets to set does not pass as zero
    // or empty.
    memset(&info, 0x55, sizeof info);
    ASSERT_EQ(KESTUSBDevGetInfo("sdq", &info), 0);
    EXPECT_EQ(
        std::vector<int>({info.kind, info.bus, info.level, info.devNum, info.speed, info.devClass,
                          info.subClass, info.port, info.vendorId, info.productId,
                          info.interfaces}),
        std::vector<int>({KEST_USB_DEV_DISK, 2, 1, 5, 480, 0x08, 0x06, 3, 0x0781, 0x5567, 1}));
    EXPECT_STREQ(info.szDriver, "usb-storage");
    EXPECT_STREQ(info.szManufacturer, "SanDisk Corp.") << "the id map's names replace the device's";
    EXPECT_STREQ(info.szProduct, "Cruzer Blade");
    EXPECT_STREQ(info.szSerial, "4C530001");
    // The unique id is vendor and product as four hex digits each and then the serial number,
    // joined by colons.
    EXPECT_STREQ(info.szUniqueId, "0781:5567:4C530001");
}

// Fields the list does not give must come out as 0 or empty, not as a neighbour's values. The kind
// does not follow the interface class: usb1 has class 0 and is still a disk. Speed drops its
// fraction, so "1.5" becomes 1.
TEST_F(UsbDevInfo, KeepsNothingOfOtherDevices)
{
    const struct {
        const char *name;
        int kind;
        int devClass;
        int interfaces;
        int speed;
        const char *driver;
        const char *manufacturer;
        const char *product;
        const char *serial;
        // Without a serial number the unique id is empty, not "058f:6387:". A serial number may
        // hold colons itself, as the hub's does, so only the first two colons of an id are sure
        // separators.
        const char *uniqueId;
    } cases[] = {
        // without interface lines, in the middle and at the end of the list
        {"usb1", KEST_USB_DEV_DISK, 0, 0, 12, "", "SanDisk Corp.", "Gadget", "GADGET-7",
         "0781:fff0:GADGET-7"},
        {"sdr", KEST_USB_DEV_DISK, 0, 1, 1, "", "Alcor Micro Corp.", "Flash Drive", "", ""},
        // the root hubs' vendor is not looked up
        {"hub1", KEST_USB_DEV_OTHER, 0x09, 1, 480, "hub", "Linux 6.1.0 ehci_hcd",
         "EHCI Host Controller", "0000:00:1d.0", "1d6b:0002:0000:00:1d.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Left uninitialised, so the empty strings and zeros expected below have to be written by
        // the call.
        KEST_USB_DEV_INFO info;
        ASSERT_EQ(KESTUSBDevGetInfo(c.name, &info), 0);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.devClass, c.devClass);
        EXPECT_EQ(info.interfaces, c.interfaces);
        EXPECT_EQ(info.speed, c.speed);
        EXPECT_STREQ(info.szDriver, c.driver);
        EXPECT_STREQ(info.szManufacturer, c.manufacturer);
        EXPECT_STREQ(info.szProduct, c.product);
        EXPECT_STREQ(info.szSerial, c.serial);
        EXPECT_STREQ(info.szUniqueId, c.uniqueId);
    }
}

TEST_F(UsbDevInfo, FailsForDevicesItCannotPlace)
{
    KEST_USB_DEV_INFO info;
    const struct {
        const char *name;
        // The code tells the two failures apart: a name that gives no bus and device number is a
        // bad parameter, while numbers that the kernel's list lacks are not found.
        int code;
    } cases[] = {
        {"lp0", QLIB_ERR_NOT_FOUND},         // not in the list
        {"sdx", QLIB_ERR_BAD_PARAMETER},     // not in the table
        {"../sdq", QLIB_ERR_BAD_PARAMETER},  // no device name
        {nullptr, QLIB_ERR_BAD_PARAMETER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTUSBDevGetInfo(c.name, &info), -1);
        EXPECT_EQ(QLIBCErrGet(), c.code);
    }
    EXPECT_TRUE(kest::test::SyslogHas(LOG_ERR, "KESTUSBDevGetInfo: get devnum & busnum for [sdx]"));
    // The same name worked with the list in place, so the failure comes from the missing list
    // alone.
    unlink("/proc/bus/usb/devices");
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTUSBDevGetInfo("sdq", &info), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
}

// Finding the vendor decides the result. An unknown product of a known vendor still gives 0 and
// leaves the product buffer as it was, so callers must fill that buffer beforehand, as is done
// here with "(kept)".
TEST(UsbDevLookup, ReadsTheNamesOfTheIdMap)
{
    kest::test::InstallUsbIdMap();
    const struct {
        int vendor;
        int product;
        // Size of the vendor buffer with its terminator: 5 cuts "SanDisk Corp." to "SanD".
        int cbVendor;
        int result;
        const char *vendorName;
        const char *productName;
    } cases[] = {
        {0x0781, 0x5567, 128, 0, "SanDisk Corp.", "Cruzer Blade"},
        {0x0781, 0xfff0, 128, 0, "SanDisk Corp.", "(kept)"},  // the next vendor ends the search
        {0x0781, 0x5567, 5, 0, "SanD", "Cruzer Blade"},
        {0xffee, 0x0100, 128, 0, "FNK Tech", "Card Reader Controller RTS5101/RTS5111/RTS5116"},
        {0xffee, 0x0200, 128, 0, "FNK Tech", "(kept)"},  // the class list follows the vendors
        {0x1d6b, 0x0002, 128, 0, "(kept)", "(kept)"},
        {0xfffe, 0x0001, 128, -1, "(kept)", "(kept)"},
        {0x10781, 0x5567, 128, -1, "(kept)", "(kept)"},  // no 16-bit id
    };
    // Vendor 0x1d6b succeeds without writing either name. 0x10781 must fail, since cutting it to
    // 16 bits would make it 0x0781 and find the wrong vendor.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.vendor);
        char vendor[128] = "(kept)";
        char product[128] = "(kept)";
        EXPECT_EQ(
            KESTUSBDevLookup(c.vendor, vendor, c.cbVendor, c.product, product, sizeof product),
            c.result);
        EXPECT_STREQ(vendor, c.vendorName);
        EXPECT_STREQ(product, c.productName);
    }
    char name[16];
    EXPECT_EQ(KESTUSBDevLookup(0x0781, nullptr, 16, 0x5567, name, sizeof name), -1);
    EXPECT_EQ(KESTUSBDevLookup(0x0781, name, -1, 0x5567, name, sizeof name), -1);
    unlink(KEST_USB_ID_MAP);
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTUSBDevLookup(0x0781, name, sizeof name, 0x5567, name, sizeof name), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
}

TEST(UsbCardReader, IsToldBySysfsOrByTheReadersDevicePath)
{
    // Disks sdq and sds share host 0 and sdr is on host 1, so a reader's device path that names
    // one host leaves the other host's disk out.
    kest::test::AddSysBlockDisk({"sdq", 0, "READER", "running", "usb-storage", true, 2048});
    kest::test::AddSysBlockDisk({"sdr", 1, "STICK", "running", "usb-storage", false, 2048});
    kest::test::AddSysBlockDisk({"sds", 0, "READER", "running", "usb-storage", false, 2048});
    EXPECT_EQ(KESTUSBIsCardReader("sdq"), 1);
    EXPECT_EQ(KESTUSBIsCardReader("sdr"), 0);
    EXPECT_EQ(KESTUSBIsCardReader("sdt"), 0) << "no such disk";
    // Joined to /sys/block this path would lead back to sdq, a reader, so the 0 shows that the
    // name itself is refused.
    EXPECT_EQ(KESTUSBIsCardReader("../block/sdq"), 0);
    EXPECT_EQ(KESTUSBIsCardReader(nullptr), 0);

    // Without the flag the hot-plug handling's file names the reader's device.
    unlink("/sys/devices/kest/host0/target0:0:1/0:0:1:0/kest_cardreader");
    unlink("/sys/devices/kest/host1/target1:0:0/1:0:0:0/kest_cardreader");
    const struct {
        const char *file;
        int sds;
        int sdr;
    } cases[] = {
        {nullptr, 0, 0},
        {"/devices/kest/host0\n/devices/kest/host1\n", 1, 0},
        {"/devices/kest/host1", 0, 1},  // no line end: nothing is cut
        {"/devices/kest/host11\n", 0, 0},
        {"\n/devices/kest/host1\n", 0, 0},
    };
    // Only the first line of the file counts, and it must name the host exactly: "host11" does not
    // match host1, and an empty first line matches nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        // The case without a file has to come first, because the files written by later cases stay
        // in place.
        if (c.file != nullptr) {
            WriteFile(KEST_CARD_READER_TAB, c.file);
        }
        EXPECT_EQ(KESTUSBIsCardReader("sds"), c.sds);
        EXPECT_EQ(KESTUSBIsCardReader("sdr"), c.sdr);
    }
}

TEST(UsbBackupDisk, IsTheFirstPartitionAtItsPlaceWithTheMarkerBeforeIt)
{
    kest::test::WriteSettings("/etc.defaults/kestinfo.conf", {{"defaultfs", "ext3"}});
    const struct {
        const char *what;
        kest::test::BackupDiskLayout layout;
        int result;
        // The value 77 means the call left the output alone, as it does when the start sector or
        // type byte is refused. Without the marker the file system is already stored although the
        // result is -1, so the output counts only when the result is 0.
        int fsId;
    } cases[] = {
        {"FAT32 at its place", {16065, 0x0B, "vfat", true}, 0, KEST_FS_VFAT},
        {"elsewhere", {2048, 0x0B, "vfat", true}, -1, 77},
        {"no marker", {16065, 0x0B, "vfat", false}, -1, KEST_FS_VFAT},
        {"NTFS", {16065, 0x07, "", true}, 0, KEST_FS_NTFS},
        {"ext4", {16065, 0x83, "ext4", true}, 0, KEST_FS_EXT4},
        {"Linux without a file system: the default", {16065, 0x83, "", true}, 0, KEST_FS_EXT3},
        {"FAT32 of another type byte", {16065, 0x0C, "vfat", true}, -1, 77},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string image = "/.sandbox/backup.img";
        kest::test::MakeDiskImage(image, 64 * kMiB);
        kest::test::WriteBackupDisk(image, c.layout);
        kest::sandbox::LoopDevice disk(image, "/dev/sdq");
        // The partition is a second view of the same image, starting at its first sector: 16065 *
        // 512 = 8225280 bytes in. The size is what remains of the 64 MiB, so the view ends with
        // the disk.
        kest::sandbox::LoopDevice partition(image, "/dev/sdq1", uint64_t{c.layout.start} * 512,
                                            64 * kMiB - uint64_t{c.layout.start} * 512);
        char sector[512];
        int fsId = 77;
        EXPECT_EQ(KESTUSBBkpIsDevBkpDisk("/dev/sdq", sector, &fsId), c.result);
        EXPECT_EQ(fsId, c.fsId);
    }
    EXPECT_TRUE(kest::test::SyslogLike(LOG_DEBUG,
                                       "usb_bkp_is_dev_bkp_disk.cpp:%d partition type is "
                                       "neither NTFS, FAT nor Linux."));
}

// For type 0x83 a known superblock wins over the configured default. With no default set the
// answer is ReiserFS, and a default that is no Linux file system gives unknown, yet the disk is
// still accepted.
TEST(UsbBackupDisk, TellsTheDataPartitionsFileSystemByItsSuperblockOrTheDefault)
{
    kest::test::MakeDiskImage("/dev/sdq", 64 * kMiB);
    kest::test::WriteBackupDisk("/dev/sdq", {16065, 0x83, "", true});
    const struct {
        const char *what;
        const char *defaultFs;
        bool reiserVariant;
        int fsId;
    } cases[] = {
        {"the appliance's ReiserFS", "ext3", true, KEST_FS_REISERFS},
        {"the default", "ext3", false, KEST_FS_EXT3},
        {"no default", nullptr, false, KEST_FS_REISERFS},
        {"a default of no Linux kind", "vfat", false, KEST_FS_UNKNOWN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so that the magic written for the first does not decide the
        // later ones.
        kest::test::MakeDiskImage("/dev/sdq1", 4 * kMiB);
        if (c.reiserVariant) {
            // The ReiserFS superblock lies 64 KiB into the partition (128 * 512 = 65536) with its
            // magic 52 bytes further on, at 65588.
            kest::test::WriteAt("/dev/sdq1", 128 * 512 + 52, "KeStRs2Fs");
        }
        kest::test::WriteSettings(
            "/etc.defaults/kestinfo.conf",
            c.defaultFs
                ? std::vector<std::pair<std::string, std::string>>{{"defaultfs", c.defaultFs}}
                : std::vector<std::pair<std::string, std::string>>{});
        char sector[512];
        int fsId = 77;
        EXPECT_EQ(KESTUSBBkpIsDevBkpDisk("/dev/sdq", sector, &fsId), 0);
        EXPECT_EQ(fsId, c.fsId);
    }
}

// An empty disk, a missing disk and a missing sector buffer all give -1, and the file system
// output keeps its 77 through all three calls.
TEST(UsbBackupDisk, IsNoneWithoutATableOrADisk)
{
    kest::test::MakeDiskImage("/dev/sdq", 64 * kMiB);
    char sector[512];
    int fsId = 77;
    EXPECT_EQ(KESTUSBBkpIsDevBkpDisk("/dev/sdq", sector, &fsId), -1);
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_DEBUG, "usb_bkp_is_dev_bkp_disk.cpp:%d No DOS signature."));
    EXPECT_EQ(KESTUSBBkpIsDevBkpDisk("/dev/sdr", sector, &fsId), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "usb_bkp_is_dev_bkp_disk.cpp:%d KESTReadOneSectorFromDev failed. szDevPath=[/dev/sdr], "
        "errno=[0x0900]"));
    EXPECT_EQ(KESTUSBBkpIsDevBkpDisk("/dev/sdq", nullptr, &fsId), -1);
    EXPECT_EQ(fsId, 77);
}

// A one-letter name and blank lines do not count, a blank before the name is skipped, and "hdc"
// counts without a value or a line end.
TEST(SataDevEnum, AsksForALineWithADeviceName)
{
    const struct {
        const char *table;
        int result;
    } cases[] = {
        {nullptr, 0}, {"", 0}, {"x=1\n\n  \n", 0}, {"x=1\n sdr=/devices/host1\n", 1}, {"hdc", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table ? c.table : "no table");
        // The null case leaves the table missing and must stay first, since each later case
        // overwrites the file but none removes it.
        if (c.table != nullptr) {
            WriteFile(KEST_SATA_TAB, c.table);
        }
        EXPECT_EQ(KESTSATADevEnum(), c.result);
    }
}

}  // namespace
