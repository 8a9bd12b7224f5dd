// Sectors, size, model, state, driver and temperature of a disk, and the
// disk record that gathers them.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_disk.h"
#include "plat_smart_sim.h"
#include "qlib_err.h"
#include "sandbox/mounts.h"
#include "support/appliance/appliance.h"
#include "support/storage/disk_fixture.h"
#include "support/devices/sys_block.h"
#include "support/harness/syslog_capture.h"

namespace smartsim = kest::smartsim;
using kest::test::SmartTable;

namespace {

constexpr uint64_t kMiB = 1ull << 20;
constexpr uint64_t kFourTB = 4000787030016ull;  // 7814037168 sectors

// A pattern that tells every sector from its neighbours.
std::string SectorPattern(uint64_t sector)
{
    // Byte i holds the low 8 bits of sector * 7 + i, so sector 0 starts with 0, sector 1 with 7
    // and sector 128 with 128 (896 modulo 256).
    std::string bytes(512, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((sector * 7 + i) & 0xFF);
    }
    return bytes;
}

// Returns the bytes and passes the status out through result. The buffer holds one full sector of
// 512 bytes, which the call fills without being told a size.
std::string ReadSector(const char *device, uint32_t sector, int *result)
{
    std::string bytes(512, '\0');
    *result = KESTReadOneSectorFromDev(device, sector, &bytes[0]);
    return bytes;
}

// A disk image at /dev/<name>, shown under /sys/block, with a simulated drive
// whose values table holds the entries.
void MakeDisk(const std::string &name, uint64_t bytes, kest::test::SysBlockDisk sys,
              const std::vector<kest::test::SmartEntry> &values)
{
    // The name and sector count in sys are overwritten below, so callers leave them as "" and 0.
    // The function returns void because ASSERT_EQ needs that; when it fails it ends this function,
    // not the test that called it.
    kest::test::MakeDiskImage("/dev/" + name, bytes);
    sys.name = name;
    // Whole sectors only: a rest of less than 512 bytes is dropped.
    sys.sectors = bytes / 512;
    kest::test::AddSysBlockDisk(sys);
    smartsim::Drive drive;
    drive.values = SmartTable(values);
    drive.thresholds = SmartTable({});
    ASSERT_EQ(smartsim::Create("/dev/" + name, drive), 0);
}

// Turns the simulated drive's journal into one text per command, with the interface, command and
// feature, such as "hdio-cmd b0 d0", so that a test can compare the order and number of commands
// at once.
std::vector<std::string> Sent(const std::string &device)
{
    std::vector<std::string> sent;
    for (const auto &c : smartsim::Journal(device)) {
        char text[64];
        snprintf(text, sizeof text, "%s %02x %02x", c.interface.c_str(), c.command, c.feature);
        sent.push_back(text);
    }
    return sent;
}

TEST(ReadOneSector, ReadsTheSectorAtItsByteOffset)
{
    kest::test::MakeDiskImage("/dev/sdb", 5ull << 30);
    const uint64_t past4GiB = (4ull << 30) / 512 + 1;
    for (uint64_t sector : {uint64_t{0}, uint64_t{1}, uint64_t{128}, past4GiB}) {
        kest::test::WriteAt("/dev/sdb", sector * 512, SectorPattern(sector));
    }
    // Both the bare name and the full path under /dev are accepted.
    const struct {
        const char *device;
        uint32_t sector;
    } cases[] = {
        {"sdb", 0},
        {"/dev/sdb", 1},
        {"sdb", 128},
        {"/dev/sdb", static_cast<uint32_t>(past4GiB)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sector);
        int result = -1;
        EXPECT_EQ(ReadSector(c.device, c.sector, &result), SectorPattern(c.sector));
        EXPECT_EQ(result, 0);
    }
}

TEST(ReadOneSector, FailsWithTheCodeOfTheStepThatFailed)
{
    // 64 KiB are sectors 0 to 127, so sector 128 has just 100 bytes and sector 200 lies wholly
    // past the end. Both are read errors: a short read does not count as success.
    kest::test::MakeDiskImage("/dev/sdb", 64 * 1024 + 100);
    const struct {
        const char *device;
        uint32_t sector;
        int code;
    } cases[] = {
        {"sdx", 0, QLIB_ERR_OPEN_FAILED},  {"sdb", 128, QLIB_ERR_IO},  // only 100 bytes of it
        {"sdb", 200, QLIB_ERR_IO},         {"../etc/passwd", 0, QLIB_ERR_BAD_PARAMETER},
        {"..", 0, QLIB_ERR_BAD_PARAMETER}, {"", 0, QLIB_ERR_BAD_PARAMETER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        QLIBCErrSetCode(QLIB_ERR_NONE);
        int result = 0;
        ReadSector(c.device, c.sector, &result);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(QLIBCErrGet(), c.code);
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "KESTReadOneSectorFromDev(%d): failed to open device [/dev/sdx] (errno = %d)"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "KESTReadOneSectorFromDev(%d): failed to read device [/dev/sdb] (errno = %d)"));
    char buf[512];
    EXPECT_EQ(KESTReadOneSectorFromDev(nullptr, 0, buf), -1);
    EXPECT_EQ(KESTReadOneSectorFromDev("sdb", 0, nullptr), -1);
}

// Three outcomes are kept apart: 1 with the sector count for a disk that answers, 0 for a node
// whose disk is gone, and -1 when there is no node. KESTDiskIsExist folds the last two into 0 and
// keeps -1 for a null name.
TEST(DiskSize, OfADiskThatIsThereGoneOrMissing)
{
    kest::test::MakeDiskImage("/dev/sdb", kFourTB);
    kest::test::MakeDiskImage("/images/sdc.img", 64 * kMiB);
    kest::sandbox::LoopDevice loop("/images/sdc.img", "/dev/sdc");
    kest::test::MakeRemovedDiskNode("/dev/sdd");
    const struct {
        const char *device;
        int result;
        uint64_t sectors;
        int exists;
    } cases[] = {
        {"/dev/sdb", 1, kFourTB / 512, 1},
        {"/dev/sdc", 1, 64 * kMiB / 512, 1},
        {"/dev/sdd", 0, 99, 0},  // pulled out
        {"/dev/sde", -1, 99, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        // The value 99 must survive where no size is found, so the output is written on success
        // only.
        uint64_t sectors = 99;
        EXPECT_EQ(KESTDiskSizeGet(c.device, &sectors), c.result);
        EXPECT_EQ(sectors, c.sectors);
        EXPECT_EQ(KESTDiskIsExist(c.device), c.exists);
    }
    // A pulled out disk is an expected state and must leave no error in the log, whereas the
    // missing node /dev/sde must be reported.
    std::vector<std::string> errors = kest::test::SyslogTexts(LOG_ERR);
    for (const std::string &text : errors) {
        EXPECT_EQ(text.find("/dev/sdd"), std::string::npos) << text;
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "device_size.h:%d Failed to open /dev/sde, errno=No such file or directory"));
    uint64_t sectors;
    EXPECT_EQ(KESTDiskSizeGet(nullptr, &sectors), -1);
    EXPECT_EQ(KESTDiskIsExist(nullptr), -1);
}

// The padding blanks belong to the model and are kept. A small buffer cuts the text without
// failing: 5 bytes give "TEST" and its terminator, 1 byte gives an empty string.
TEST(DiskModel, IsTheFirstLineOfTheSysfsModel)
{
    kest::test::MakeDiskImage("/dev/sdb", kMiB);
    kest::test::AddSysBlockDisk({"sdb", 0, "TESTDISK-4T     "});
    const struct {
        const char *device;
        int size;
        int result;
        const char *model;
    } cases[] = {
        {"/dev/sdb", 64, 0, "TESTDISK-4T     "},
        {"/dev/sdb", 5, 0, "TEST"},
        {"/dev/sdb", 1, 0, ""},
        {"/dev/sdc", 64, -1, ""},   // no device
        {"/dev/sdb1", 64, -1, ""},  // no device either
        {"/dev/", 64, -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.size));
        char model[64] = "";
        EXPECT_EQ(KESTDiskLnxDiskGetModel(c.device, model, c.size), c.result);
        EXPECT_STREQ(model, c.model);
    }
    // Made after the loop because the loop needs /dev/sdc to be absent. The call still fails now
    // that the node exists, as the model comes from sysfs.
    kest::test::MakeDiskImage("/dev/sdc", kMiB);  // a device sysfs does not show
    char model[64];
    EXPECT_EQ(KESTDiskLnxDiskGetModel("/dev/sdc", model, sizeof model), -1);
    EXPECT_EQ(KESTDiskLnxDiskGetModel(nullptr, model, sizeof model), -1);
    EXPECT_EQ(KESTDiskLnxDiskGetModel("/dev/sdb", model, 0), -1);
}

// Anything but a state of "running" counts as not running, including an unknown disk, a bad name
// and null; there is no separate error value.
TEST(DiskState, IsRunningOnlyWhenTheStateSaysSo)
{
    kest::test::AddSysBlockDisk({"sdb", 0, "M", "running"});
    kest::test::AddSysBlockDisk({"sdc", 0, "M", "offline"});
    const struct {
        const char *device;
        int running;
    } cases[] = {
        {"/dev/sdb", 1}, {"sdb", 1}, {"/dev/sdc", 0}, {"/dev/sdd", 0}, {"..", 0}, {nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device ? c.device : "null");
        EXPECT_EQ(KESTDiskStateIsRunning(c.device), c.running);
    }
}

// The name must match as a whole: the longer "mvSataX" and the shorter "mv" both give 0.
TEST(DiskDriver, TellsTheMarvellSocDriverByTheHostsProcName)
{
    // Each disk sits on a host of its own, as the name is read per host. The host number 2 of sdd
    // is also part of the path rewritten below.
    const struct {
        const char *disk;
        unsigned host;
        const char *procName;
        int mvSoc;
    } cases[] = {
        {"sdb", 0, "mvSata", 1},  {"sdc", 1, "ahci", 0}, {"sdd", 2, "mvSata", 1},
        {"sde", 3, "mvSataX", 0}, {"sdf", 4, "mv", 0},
    };
    for (const auto &c : cases) {
        kest::test::SysBlockDisk disk{c.disk, c.host, "M"};
        disk.procName = c.procName;
        kest::test::AddSysBlockDisk(disk);
    }
    // What was read is compared over its own length: a name without its line
    // end passes.
    kest::test::WriteFile("/sys/block/sdd/device/../../scsi_host:host2/proc_name", "mvSata");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.disk);
        EXPECT_EQ(KESTDiskIsMvSocDriver((std::string("/dev/") + c.disk).c_str()), c.mvSoc);
    }
    // An unknown disk is simply not of this driver, while a null argument is an error.
    EXPECT_EQ(KESTDiskIsMvSocDriver("/dev/sdg"), 0);  // not in sysfs
    EXPECT_EQ(KESTDiskIsMvSocDriver(nullptr), -1);
}

// The temperature is the first byte of the raw value: 0x23 gives 35 and the bytes after it are
// ignored. Up to 200 is taken as it is, while 201 and 255 give 0. Attribute 194 wins over 190 even
// when it comes later in the table, and -1 means that neither is there or the disk is not running.
TEST(DiskTemperature, FromAttribute194Or190)
{
    const struct {
        const char *disk;
        const char *state;
        std::vector<kest::test::SmartEntry> values;
        int degrees;
    } cases[] = {
        {"sdb", "running", {{9, {0x10, 0x27}}, {194, {0x23, 0, 0x14, 0, 0x3A, 0}}}, 35},
        {"sdc", "running", {{194, {255}}}, 0},
        {"sdd", "running", {{194, {201}}}, 0},
        {"sde", "running", {{194, {200}}}, 200},
        {"sdf", "running", {{190, {41}}}, 41},
        {"sdg", "running", {{190, {41}}, {194, {30}}}, 30},
        {"sdh", "running", {{9, {1}}}, -1},
        {"sdi", "offline", {{194, {30}}}, -1},
    };
    unsigned host = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.disk);
        // The counter gives each disk a separate host; the empty name is filled in by MakeDisk.
        MakeDisk(c.disk, kMiB, {"", host++, "M", c.state}, c.values);
        EXPECT_EQ(KESTDiskTemperatureGet((std::string("/dev/") + c.disk).c_str()), c.degrees);
    }
    // An offline disk is not asked.
    EXPECT_TRUE(smartsim::Journal("/dev/sdi").empty());
    EXPECT_EQ(KESTDiskTemperatureGet(nullptr), -1);
}

TEST(DiskTemperature, IsUnknownWhenTheValuesCannotBeRead)
{
    MakeDisk("sdb", kMiB, {"", 0, "M"}, {{194, {30}}});
    // The faults hit the first and the third command, which are the two attempts to read the
    // values; the enabling command between them goes through.
    ASSERT_EQ(smartsim::SetFaults(
                  "/dev/sdb", {{smartsim::kHdioCommand, 1, EIO}, {smartsim::kHdioCommand, 3, EIO}}),
              0);
    EXPECT_EQ(KESTDiskTemperatureGet("/dev/sdb"), -1);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "disk_temperature_get.cpp:%d read value "
                                       "/dev/sdb fail"));
    // Refused, enabled, refused again: no third try.
    EXPECT_EQ(Sent("/dev/sdb"),
              (std::vector<std::string>{"hdio-cmd b0 d0", "hdio-cmd b0 d8", "hdio-cmd b0 d0"}));
}

// The parameter is the driver name a disk's host reports. GetParam has a value only in TEST_P
// tests, so the TEST_F tests on this fixture must not call it.
class DiskInfo : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        kest::test::WriteSettings("/etc.defaults/kestinfo.conf",
                                  {{"usbportcfg", "0xf0000"}, {"internalportcfg", "0xf"}});
    }
};

// The record of a 4 TB disk, through the command interface of its driver.
TEST_P(DiskInfo, GathersPositionModelSizeAndTemperature)
{
    kest::test::SysBlockDisk sys{"", 0, "TESTDISK-4T"};
    sys.procName = GetParam();
    // The raw value 0x23 is the 35 degrees expected in the record.
    MakeDisk("sdb", kFourTB, sys, {{194, {0x23}}});
    KEST_DISK_INFO *info = nullptr;
    // A result of 1 means that a record was made. It comes back through the pointer and is
    // released with KESTDiskInfoFree.
    ASSERT_EQ(KESTDiskInfoGet("/dev/sdb", &info), 1);
    ASSERT_NE(info, nullptr);
    // Disks count from 1 by their letter: sdb is 2, and sdc in the next test is 3. A name without
    // a partition leaves partNo at 0.
    EXPECT_EQ(info->position.diskIndex, 2);
    EXPECT_EQ(info->position.diskType, KEST_DISK_TYPE_INTERNAL);
    EXPECT_EQ(info->position.unitLetter, 0);
    EXPECT_EQ(info->position.partNo, 0);
    EXPECT_STREQ(info->szDevPath, "/dev/sdb");
    EXPECT_STREQ(info->szModel, "TESTDISK-4T");
    EXPECT_EQ(info->size, kFourTB);
    EXPECT_EQ(info->temperature, 35);
    KESTDiskInfoFree(info);
    // The driver decides the interface for the same command. The comparison below also demands
    // that building the record sends exactly one command, with no enabling when the first read
    // succeeds.
    const std::string values =
        std::string(GetParam()) == "mvSata" ? "scsi-send b0 d0" : "hdio-cmd b0 d0";
    EXPECT_EQ(Sent("/dev/sdb"), std::vector<std::string>{values});
}

// Runs the TEST_P test above once for each driver name.
INSTANTIATE_TEST_SUITE_P(ByDriver, DiskInfo, testing::Values("ahci", "mvSata"));

TEST_F(DiskInfo, OfAPartitionDescribesItsDisk)
{
    // 700 bytes are one sector and 188 bytes more, so the size in the record ends 512 bytes above
    // 64 MiB. With no values in the table the temperature is unknown, which gives -1 but does not
    // fail the record.
    MakeDisk("sdc", 64 * kMiB + 700, {"", 0, "M"}, {});
    KEST_DISK_INFO *info = nullptr;
    // A bare partition name works too. The path and size are those of the whole disk, and only
    // partNo keeps the 3.
    ASSERT_EQ(KESTDiskInfoGet("sdc3", &info), 1);
    EXPECT_EQ(info->position.diskIndex, 3);
    EXPECT_EQ(info->position.partNo, 3);
    EXPECT_STREQ(info->szDevPath, "/dev/sdc");
    EXPECT_EQ(info->size, 64 * kMiB + 512);  // whole sectors
    EXPECT_EQ(info->temperature, -1);
    KESTDiskInfoFree(info);
}

TEST_F(DiskInfo, OfAPulledOutDiskIsNoneAndNothingIsLogged)
{
    kest::test::MakeRemovedDiskNode("/dev/sdt");
    // A marker that is no real record: it must come back unchanged, which shows that a result of 0
    // leaves the pointer alone. It must not be read or freed.
    KEST_DISK_INFO *info = reinterpret_cast<KEST_DISK_INFO *>(1);
    EXPECT_EQ(KESTDiskInfoGet("/dev/sdt", &info), 0);
    EXPECT_EQ(info, reinterpret_cast<KEST_DISK_INFO *>(1));
    EXPECT_TRUE(kest::test::SyslogTexts(LOG_ERR).empty());
}

TEST_F(DiskInfo, FailsForUnknownOrMissingDisks)
{
    // One pointer serves all the failing calls, so the null check after them shows that none
    // stored a record.
    KEST_DISK_INFO *info = nullptr;
    EXPECT_EQ(KESTDiskInfoGet("hda", &info), -1);
    EXPECT_EQ(KESTDiskInfoGet("/dev/sdd", &info), -1);  // no node at all
    EXPECT_EQ(KESTDiskInfoGet(nullptr, &info), -1);
    EXPECT_EQ(KESTDiskInfoGet("sdb", nullptr), -1);
    EXPECT_EQ(info, nullptr);
    // Freeing null must do nothing, so callers need no check of their own after a failure.
    KESTDiskInfoFree(nullptr);
    EXPECT_EQ(KESTDiskInterfaceKindGet(), KEST_DISK_INTERFACE_ATA);
}

}  // namespace
