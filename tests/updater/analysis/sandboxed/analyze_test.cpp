/*
 * Runs the updater on a sandboxed appliance and checks how its analysis of a package ends: by exit
 * status, progress, message and log lines. A test lays the system and the package with Start, adds
 * the partitions, RAID device or volumes it is about, launches the updater without arguments and
 * compares. In the tests built on a table, log lines are looked up after the loop, so they show
 * that some case logged them, not which one.
 */
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/stand-ins/standin_sfdisk.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"
#include "updater/sandboxed/updater_fixture.h"

using namespace kest::test;

namespace {

const std::string kPackage = "/tmp/pkg";
const std::string kUpdater = kPackage + "/updater";

const char kSystemRoomMessage[] =
    "extramsg=\"System volume is insufficient to extract upgrade patch, please backup all files and restore to "
    "factory default.\"\n";

// `megabytes` is twice the package's unpacked size, with 1000 KB to the MB: 5000 KB gives 2 * 5000
// / 1000, written "10.00".
std::string RoomMessage(const char *megabytes)
{
    return std::string(
               "extramsg=\"Insufficient capacity for update. Please make sure the volume has at least ") +
           megabytes + " MB available.\"\n";
}

// An installed appliance without RAID; the package lies outside the volumes.
class Analysis : public testing::Test {
protected:
    void SetUp() override { InstallUpdater(kUpdater); }

    void Start(const SystemVersion &system, const PackageKeys &package, bool installed = true)
    {
        SetUpAppliance(system, installed);
        WritePackage(kPackage, package);
    }

    static void SystemPartition(uint64_t sectors, uint64_t dataStart = 9000000)
    {
        // Partition 1 is the system, partition 3 the data. Sizes and starts are in sectors, two to
        // a KB, so 22480 sectors make 11240 KB.
        InstallSfdiskStandIn({{"hda", {{1, 2048, sectors, 0x83}, {3, dataStart, 1000000, 0x83}}}});
    }
};

TEST_F(Analysis, GivesTheResultOfTheFirstFailedCheck)
{
    // An empty `system` or `changes` keeps the defaults, which on their own pass with 0. `result`
    // is the analysis's own code, not the exit status; the helpers in the loop translate it.
    struct {
        const char *name;
        SystemVersion system;
        PackageKeys changes;
        int result;
        std::string message;
    } cases[] = {
        {"newer package", {}, {}, 0, ""},
        {"model ids ignore case", {"ks-412"}, {}, 0, ""},
        {"no package model", {}, {{"unique", kAbsent}}, 9, ""},
        {"no package build", {}, {{"buildnumber", kAbsent}}, 7, ""},
        {"other model", {}, {{"unique", "KS-212"}}, 12, ""},
        {"equal build", {}, {{"buildnumber", "3202"}}, 10, ""},
        {"older build", {}, {{"buildnumber", "3100"}}, 10, ""},
        {"package major 1", {}, {{"majorversion", "1"}}, 13, ""},
        {"system 2.00",
         {"KS-412", "2", "0"},
         {},
         20,
         "extramsg=\"Please upgrade to VXM 2.2 first.\"\n"},
        {"system 3.99",
         {"KS-412", "3", "99"},
         {},
         20,
         "extramsg=\"Please upgrade to VXM 4.0 first.\"\n"},
        {"system 4.00", {"KS-412", "4", "0"}, {}, 0, ""},
        {"no system model", {kAbsent}, {}, 8, ""},
        {"no system build", {"KS-412", "4", "1", "0", kAbsent}, {}, 6, ""},
        // Checked before the versions: the root file system must fit first.
        {"root file system too large",
         {"KS-412", "2", "0"},
         {{"extractsize", "5000000"}},
         16,
         kSystemRoomMessage},
    };
    for (const auto &c : cases) {
        PackageKeys package = NewerPackage();
        // Lays the case's keys over the newer package, so a case differs from a passing package
        // just in what it lists.
        for (const auto &[key, value] : c.changes) {
            package[key] = value;
        }
        Start(c.system, package);
        // Left over from the case before, a message would spoil the cases that expect none. The
        // progress file is removed for the same reason: what is read back has to come from this
        // run.
        WriteFile("/tmp/update.message", "");
        unlink("/tmp/update.progress");
        ProgramRun run = Launch(kUpdater, {});
        EXPECT_EQ(run.status, StatusAfterAnalysis(c.result)) << c.name;
        EXPECT_EQ(Progress(), ProgressAfterAnalysis(c.result)) << c.name;
        EXPECT_EQ(Message(), c.message) << c.name;
    }
    // Logged by the "other model" case, which pairs the KS-412 system with a KS-212 package.
    EXPECT_TRUE(SyslogLike(LOG_ERR, "analyze.cpp:%d Org Unique = [KS-412], New Unique=[KS-212]"));
}

// The package is read from the work directory, which the line names.
TEST_F(Analysis, NamesTheVersionFileItCannotRead)
{
    Start({}, NewerPackage());
    // Write-only: the file is there but cannot be read. The result is 7, as for a package without
    // a build number.
    ASSERT_EQ(chmod((kPackage + "/VERSION").c_str(), 0200), 0);
    ProgramRun run = Launch(kUpdater, {});
    EXPECT_EQ(run.status, StatusAfterAnalysis(7));
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "read_patch_version.cpp:%d the file [" + kPackage + "/VERSION]"));
}

// The system partition must hold the root file system and 10240 KB more.
TEST_F(Analysis, SystemPartitionRoomOnADisk)
{
    // A case passes when extractKB + 10240 is at most the partition's size in KB: 1000 + 10240 =
    // 11240 fits in 22480 sectors, 1001 + 10240 does not. 273042 sectors are 136521 KB, yet count
    // as 361431 KB when the data partition starts at 1333332; with a start one sector earlier the
    // real size counts again.
    struct {
        const char *name;
        uint64_t sectors;
        uint64_t dataStart;
        int extractKB;
        int result;
    } cases[] = {
        {"exactly enough", 2 * 11240, 9000000, 1000, 0},
        {"one KB short", 2 * 11240, 9000000, 1001, 16},
        // A legacy partition with its data partition late counts as 361431 KB.
        {"legacy resizable", 273042, 1333332, 361431 - 10240, 0},
        {"legacy resizable, one KB short", 273042, 1333332, 361431 - 10240 + 1, 16},
        {"other legacy size", 530082, 1333332, 361431 - 10240, 0},
        {"legacy, data partition early", 273042, 1333331, 136521 - 10240, 0},
        {"legacy, data partition early, one KB short", 273042, 1333331, 136521 - 10240 + 1, 16},
    };
    for (const auto &c : cases) {
        PackageKeys package = NewerPackage();
        package["extractsize"] = std::to_string(c.extractKB);
        Start({}, package);
        SystemPartition(c.sectors, c.dataStart);
        ProgramRun run = Launch(kUpdater, {});
        EXPECT_EQ(run.status, StatusAfterAnalysis(c.result)) << c.name;
    }
    // From the case one KB short on the plain partition: 1001 + 10240 = 11241.
    EXPECT_TRUE(SyslogLike(
        LOG_ERR,
        "check_sys_partition_size.cpp:%d System Partition is not sufficient. (11240 < 11241)"));
    EXPECT_TRUE(SyslogLike(
        LOG_ERR,
        "is_sys_partition_resizable.cpp:%d System Partition is not resizeable. (1333331)"));
}

TEST_F(Analysis, SystemPartitionRoomOnRaid)
{
    SystemVersion raid;
    raid.raid = true;
    // /dev/md0 of exactly 11240 KB.
    WriteFile("/.sandbox/md0.img", "");
    // Sized before the loop device is attached, so /dev/md0 has exactly 11240 KB. The device is
    // declared outside the loop and serves both runs, of which 1000 + 10240 KB just fits.
    ASSERT_EQ(truncate("/.sandbox/md0.img", 11240 * 1024), 0);
    kest::sandbox::LoopDevice md0("/.sandbox/md0.img", "/dev/md0");
    for (int extractKB : {1000, 1001}) {
        PackageKeys package = NewerPackage();
        package["extractsize"] = std::to_string(extractKB);
        Start(raid, package);
        ProgramRun run = Launch(kUpdater, {});
        EXPECT_EQ(run.status, StatusAfterAnalysis(extractKB == 1000 ? 0 : 16)) << extractKB;
    }
}

// The packages are staged on an internal volume with more than twice their
// unpacked size free; without any internal volume there is nothing to check.
TEST_F(Analysis, VolumeRoom)
{
    struct Volume {
        std::string path;
        uint64_t kb;
        bool readOnly;
    };
    // Twice the package's size must stay below a volume's free space: 2 * 4999 = 9998 is under
    // 10000, 2 * 5000 is not. One volume with the room is enough, even when an earlier one is too
    // small. With external volumes alone the result is 0, although 1000 KB could never hold the
    // package.
    struct {
        const char *name;
        std::vector<Volume> volumes;
        int packageKB;
        int result;
        std::string message;
    } cases[] = {
        {"one KB inside", {{"/volume1", 10000, false}}, 4999, 0, ""},
        {"at the limit", {{"/volume1", 10000, false}}, 5000, 16, RoomMessage("10.00")},
        {"room on a later volume",
         {{"/volume1", 10000, false}, {"/volume2", 20000, false}},
         5000,
         0,
         ""},
        {"read-only volumes do not count",
         {{"/volume1", 10000, false}, {"/volume2", 20000, true}},
         5000,
         16,
         RoomMessage("10.00")},
        {"external volumes do not count",
         {{"/volumeUSB1/usbshare1-1", 90000, false}, {"/volume1", 10000, false}},
         20000,
         16,
         RoomMessage("40.00")},
        {"only external volumes",
         {{"/volumeUSB1/usbshare1-1", 1000, false}, {"/volumeSATA1/satashare1-1", 1000, false}},
         20000,
         0,
         ""},
        {"no volume", {}, 20000, 0, ""},
    };
    for (const auto &c : cases) {
        Start({}, [&] {
            PackageKeys package = NewerPackage();
            package["packageextractsize"] = std::to_string(c.packageKB);
            return package;
        }());
        for (const Volume &volume : c.volumes) {
            MountVolume(volume.path, volume.kb * 1024);
            if (volume.readOnly) {
                ASSERT_EQ(
                    mount(nullptr, volume.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
                    0);
            }
        }
        WriteFile("/tmp/update.message", "");
        ProgramRun run = Launch(kUpdater, {});
        EXPECT_EQ(run.status, StatusAfterAnalysis(c.result)) << c.name;
        EXPECT_EQ(Message(), c.message) << c.name;
        for (const Volume &volume : c.volumes) {
            // Each case must start without the volumes of the one before, or their room would
            // decide its result; a failed unmount therefore ends the test.
            ASSERT_EQ(umount(volume.path.c_str()), 0) << volume.path;
        }
    }
    EXPECT_TRUE(SyslogLike(
        LOG_ERR,
        "analyze.cpp:%d [CheckPackageSize] Find [2] internal volume, external volume count= [1]"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "analyze.cpp:%d CheckPackageSize, err=-1"));
}

}  // namespace
