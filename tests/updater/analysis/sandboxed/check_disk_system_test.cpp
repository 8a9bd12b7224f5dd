/*
 * Launches the updater program and checks how it judges the system already on the disks against
 * the package it would install. A test sets up the running appliance, a package and, where wanted,
 * an ext4 disk, then reads the exit status, the syslog and the mount table. The status carries the
 * verdict: 0 passes, 10 means the disk has the newer build, 7 that the package cannot be read, 5
 * that the system partition cannot be mounted. The running version and the disk's version are set
 * separately, so the status shows which of them was compared. The last test calls the mount
 * functions directly.
 */
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"
#include "updater/sandboxed/updater_fixture.h"
#include "updt_mount.h"

using namespace kest::test;

namespace {

const std::string kPackage = "/tmp/pkg";
// Built from kPackage, so it must stay below it: globals of one source file are initialized in the
// order they are defined.
const std::string kUpdater = kPackage + "/updater";

SystemVersion Build(const char *build, bool raid = false)
{
    SystemVersion version;
    version.build = build;
    version.raid = raid;
    return version;
}

// The installer runs from its own root; the system on the disks is a real
// ext4 partition that the updater mounts at /tmpRoot.
class OnTheInstaller : public testing::Test {
protected:
    void SetUp() override
    {
        InstallUpdater(kUpdater);
        WritePackage(kPackage, NewerPackage());
    }
};

TEST_F(OnTheInstaller, DiskCheckComparesTheDiskSystemWithThePackage)
{
    // The package has build 3300, so 3202 and 3300 on the disk pass and 3301 gives 10. The last
    // package has a model but no version keys, which gives 7. An empty file map is a partition
    // that mounts but holds no system, and that passes.
    struct {
        const char *name;
        bool raid;
        std::map<std::string, std::string> disk;
        PackageKeys package;
        int status;
    } cases[] = {
        {"older on disk", false, SystemFiles(Build("3202")), NewerPackage(), 0},
        {"equal on disk", false, SystemFiles(Build("3300")), NewerPackage(), 0},
        {"newer on disk", false, SystemFiles(Build("3301")), NewerPackage(), 10},
        {"newer on a RAID disk", true, SystemFiles(Build("3301", true)), NewerPackage(), 10},
        {"no system on disk", false, {}, NewerPackage(), 0},
        {"unreadable package", false, SystemFiles(Build("3202")), {{"unique", "KS-412"}}, 7},
    };
    for (const auto &c : cases) {
        // The running system is build 1, older than anything in the table, so a status of 10 can
        // come only from the build on the disk.
        SetUpAppliance(Build("1", c.raid), false);
        WritePackage(kPackage, c.package);
        auto disk = MakeDisk(c.raid ? "/dev/md0" : "/dev/sda1", 32ull << 20, c.disk);
        ProgramRun run = Launch(kUpdater, {"-d", kPackage});
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_FALSE(IsMounted("/tmpRoot")) << c.name;
    }
}

// No disk is made, so the mount itself fails and the status is 5. A partition that mounts but
// holds no system gives 0 instead.
TEST_F(OnTheInstaller, DiskCheckWithoutADiskSystemPartition)
{
    SetUpAppliance(Build("1"), false);
    ProgramRun run = Launch(kUpdater, {"-d", kPackage});
    EXPECT_EQ(run.status, 5);
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "check_disk_system.cpp:%d fail to mount root partition at /tmpRoot"));
    EXPECT_TRUE(SyslogLike(
        LOG_ERR,
        "mount_root.cpp:%d mount root partition failed. devPath=/dev/sda1, path=/tmpRoot"));
}

TEST_F(OnTheInstaller, DiskCheckTakesTheSystemPartitionAlreadyMounted)
{
    SetUpAppliance(Build("1"), false);
    auto disk = MakeDisk("/dev/sda1", 32ull << 20, SystemFiles(Build("3301")));
    kest::sandbox::MakeDirs("/tmpRoot");
    // Asserted because the updater would otherwise mount the partition itself and still end with
    // 10, and the test would pass without its precondition.
    ASSERT_EQ(mount("/dev/sda1", "/tmpRoot", "ext4", 0, nullptr), 0);
    ProgramRun run = Launch(kUpdater, {"-d", kPackage});
    EXPECT_EQ(run.status, 10);
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "mount_root.cpp:%d already mounted. dev=/dev/sda1, path=/tmpRoot"));
    // The updater takes down the mount it found, not just mounts of its own.
    EXPECT_FALSE(IsMounted("/tmpRoot"));
}

TEST(DiskCheck, IsRefusedOnAnInstalledSystem)
{
    InstallUpdater(kUpdater);
    WritePackage(kPackage, NewerPackage());
    SetUpAppliance(Build("3202"), true);
    auto disk = MakeDisk("/dev/sda1", 32ull << 20, SystemFiles(Build("3202")));
    WriteFile("/tmp/VERSION", "buildnumber=\"3202\"\n");
    InstallUpdater(kPackage + "/updater-injected", UPDATER_INJECTED_PROGRAM);
    // -d goes before -c.
    ProgramRun run =
        Launch(kPackage + "/updater-injected", {"-c", "all", "-p", "/tmp/VERSION", "-d", kPackage});
    // An exit status keeps the low eight bits, so -1 arrives as 255.
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "main.cpp:%d Bad parameters: is network install: 0"));
    EXPECT_FALSE(Exists("/tmp/migration.steps"));
    EXPECT_FALSE(Exists("/tmpRoot"));
}

// The installer's analysis also checks the system on the disks, but lets a
// reinstall of the same build through.
TEST_F(OnTheInstaller, AnalysisChecksTheDiskSystemToo)
{
    struct {
        const char *name;
        std::map<std::string, std::string> disk;
        bool withDisk;
        int status;
    } cases[] = {
        {"older on disk", SystemFiles(Build("3202")), true, 0},
        {"equal on disk", SystemFiles(Build("3300")), true, 0},
        {"newer on disk", SystemFiles(Build("3301")), true, 10},
        {"no system on disk", {}, true, 0},
        {"no disk", {}, false, 5},
    };
    for (const auto &c : cases) {
        // An installer may be far older than the package: it needs no intermediate version.
        SystemVersion installer = Build("1000");
        // Version 2.0 is as low as this can go: UPDTCheckVersion refuses a system of major version
        // 1 with code 13, even for a network install.
        installer.major = "2";
        installer.minor = "0";
        SetUpAppliance(installer, false);
        // Declared outside the branch so that the loop device is still held while the updater
        // runs.
        std::unique_ptr<kest::sandbox::LoopDevice> disk;
        if (c.withDisk) {
            disk = MakeDisk("/dev/sda1", 32ull << 20, c.disk);
        } else {
            // Removes the device node, so the mount has nothing to open and the analysis ends with
            // 5.
            unlink("/dev/sda1");
        }
        // Progress left by the previous case could otherwise be taken for this one's.
        unlink("/tmp/update.progress");
        ProgramRun run = Launch(kUpdater, {});
        EXPECT_EQ(run.status, StatusAfterAnalysis(c.status)) << c.name;
        EXPECT_EQ(Progress(), ProgressAfterAnalysis(c.status)) << c.name;
        EXPECT_FALSE(IsMounted("/tmpRoot")) << c.name;
    }
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "check_disk_system.cpp:%d fail to mount root partition at /tmpRoot"));
}

// The scratch mount's device and mount point are handed on as they are.
TEST(ScratchMount, NamesReachNoShell)
{
    SetUpAppliance(Build("3202"), false);
    auto disk = MakeDisk("/dev/sda1", 32ull << 20, SystemFiles(Build("3202")));
    // ${IFS} stands for a space in a shell, so either name would create /tmp/pwned if it were part
    // of a command line. Taken literally, the first is a valid, if odd, mount point and the second
    // a device that does not exist.
    struct {
        const char *device;
        const char *path;
        bool mounted;
    } cases[] = {
        {"/dev/sda1", "/tmp/root;touch${IFS}/tmp/pwned", true},
        {"/dev/sda1;touch${IFS}/tmp/pwned", "/tmp/root", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UPDTMountRoot(c.device, c.path) == 0, c.mounted) << c.device << " " << c.path;
        EXPECT_EQ(IsMounted(c.path), c.mounted) << c.path;
        UPDTUmount(c.path);
        EXPECT_FALSE(IsMounted(c.path)) << c.path;
        EXPECT_FALSE(Exists("/tmp/pwned")) << c.device << " " << c.path;
    }
}

}  // namespace
