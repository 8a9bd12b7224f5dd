// The simulated md arrays: the kernel's view they keep, the calls they
// answer, scripted syncs and fault knobs.

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "plat_md.h"
#include "plat_md_sim.h"
#include "sandbox/mounts.h"
#include "support/appliance/appliance.h"
#include "support/storage/disk_fixture.h"
#include "support/devices/proc_bind.h"

namespace mdsim = kest::mdsim;
using kest::test::Exists;
using kest::test::ReadFile;

namespace {

// Changes simulated md arrays through mdsim and checks that the sysfs attributes, the /dev nodes
// and the PlatMd calls follow. The arrays start from Raid5: number 2, three slots, two members in
// sync and a spare in the third, so one slot is degraded. Editing the local Array does nothing
// until Save is called with it, while Load fetches the state back, including what was written to
// sysfs or reached by a scripted sync. Two tests cover the borders: a loop device under an array's
// name, and devices that have no array.
mdsim::Array Raid5()
{
    mdsim::Array array;
    array.number = 2;
    array.level = 5;
    array.componentKB = 1024;
    array.members = {{"sda5", "in_sync", "0"}, {"sdb5", "in_sync", "1"}, {"sdc5", "spare", "2"}};
    return array;
}

// An open md node, closed at the end of the scope.
class Node {
public:
    // A failed open leaves fd_ at -1, which the destructor skips.
    explicit Node(const std::string &path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Node()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int Fd() const { return fd_; }

private:
    int fd_;
};

// Tied to md2, the number Raid5 gives. The text keeps its final newline, so expected values carry
// one.
std::string Md(const std::string &attribute)
{
    return ReadFile("/sys/block/md2/md/" + attribute);
}

TEST(MdSim, SaveKeepsTheKernelsViewInStep)
{
    mdsim::Array array = Raid5();
    ASSERT_EQ(mdsim::Save(array), 0);
    EXPECT_EQ(Md("array_state"), "clean\n");
    EXPECT_EQ(Md("level"), "raid5\n");
    EXPECT_EQ(Md("component_size"), "1024\n");
    EXPECT_EQ(Md("raid_disks"), "3\n");
    EXPECT_EQ(Md("degraded"), "1\n");
    EXPECT_EQ(Md("auto_remap"), "0\n");
    EXPECT_EQ(Md("sync_completed"), "none\n");
    EXPECT_EQ(Md("dev-sdc5/state"), "spare\n");
    EXPECT_EQ(Md("dev-sdc5/slot"), "2\n");
    // RAID 5 gives one member's worth of space to parity: (3 - 1) * 1024 KB = 2048 KB, which sysfs
    // shows as 4096 sectors of 512 bytes. The node's file length below is the same size in bytes.
    EXPECT_EQ(ReadFile("/sys/block/md2/size"), "4096\n");
    struct stat st;
    ASSERT_EQ(stat("/dev/md2", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 2048 * 1024);

    // Save has to remove what is gone as well as add what is new: the dropped spare's directory
    // must vanish and raid_disks fall from 3 to 2.
    array.members.pop_back();
    array.members[1].state = "faulty";
    array.syncRunning = true;
    array.sync = {10, 20};
    ASSERT_EQ(mdsim::Save(array), 0);
    EXPECT_FALSE(Exists("/sys/block/md2/md/dev-sdc5"));
    EXPECT_EQ(Md("dev-sdb5/state"), "faulty\n");
    EXPECT_EQ(Md("raid_disks"), "2\n");
    EXPECT_EQ(Md("sync_completed"), "10 / 20\n");

    // A stopped array loses its level and members in sysfs but keeps its node and its number until
    // Remove; calls on the node then fail with ENODEV.
    array.running = false;
    ASSERT_EQ(mdsim::Save(array), 0);
    EXPECT_EQ(Md("array_state"), "clear\n");
    EXPECT_EQ(Md("level"), "\n");
    EXPECT_FALSE(Exists("/sys/block/md2/md/dev-sda5"));
    {
        Node node("/dev/md2");
        mdu_array_info_t info{};
        EXPECT_EQ(PlatMdArrayInfoGet(node.Fd(), &info), -1);
        EXPECT_EQ(errno, ENODEV);
    }

    EXPECT_EQ(mdsim::Numbers(), (std::vector<unsigned>{2}));
    ASSERT_EQ(mdsim::Remove(2), 0);
    EXPECT_FALSE(Exists("/sys/block/md2"));
    EXPECT_FALSE(Exists("/dev/md2"));
    EXPECT_TRUE(mdsim::Numbers().empty());
}

TEST(MdSim, ArrayInformation)
{
    mdsim::Array array = Raid5();
    // Slot "none" keeps these two out of raid_disks, which stays 3, while nr_disks counts all 5
    // members. Working disks are the 2 in sync plus the 2 spares; sdc5 counts as a spare although
    // it has a slot.
    array.members.push_back({"sdd5", "faulty", "none"});
    array.members.push_back({"sde5", "spare", "none"});
    ASSERT_EQ(mdsim::Save(array), 0);
    Node node("/dev/md2");
    mdu_array_info_t info{};
    ASSERT_EQ(PlatMdArrayInfoGet(node.Fd(), &info), 0);
    EXPECT_EQ(info.major_version, 1);
    EXPECT_EQ(info.minor_version, 2);
    EXPECT_EQ(info.level, 5);
    EXPECT_EQ(info.size, 1024);
    EXPECT_EQ(info.nr_disks, 5);
    EXPECT_EQ(info.raid_disks, 3);
    EXPECT_EQ(info.active_disks, 2);
    EXPECT_EQ(info.working_disks, 4);
    EXPECT_EQ(info.failed_disks, 1);
    EXPECT_EQ(info.spare_disks, 2);
    EXPECT_EQ(info.md_minor, 2);
    uint64_t bytes = 0;
    EXPECT_EQ(PlatMdSizeGet(node.Fd(), &bytes), 0);
    EXPECT_EQ(bytes, 2048u * 1024);

    // 3 << 30 is 3221225472, above the int limit of 2147483647, so the size field must read -1 and
    // not a wrapped number. The descriptor opened before this Save sees the new description.
    array.componentKB = 3ull << 30;  // more KB than an int holds
    ASSERT_EQ(mdsim::Save(array), 0);
    ASSERT_EQ(PlatMdArrayInfoGet(node.Fd(), &info), 0);
    EXPECT_EQ(info.size, -1);
}

TEST(MdSim, WritesToLevelAndAutoRemapAreTakenIn)
{
    mdsim::Array array = Raid5();
    array.level = 1;
    array.members.pop_back();
    ASSERT_EQ(mdsim::Save(array), 0);
    // Written without a newline, yet read back below as "raid5\n": the simulation takes the value
    // in and puts the attribute into the kernel's form.
    kest::test::WriteFile("/sys/block/md2/md/level", "raid5");
    kest::test::WriteFile("/sys/block/md2/md/auto_remap", "1\n");
    Node node("/dev/md2");
    mdu_array_info_t info{};
    ASSERT_EQ(PlatMdArrayInfoGet(node.Fd(), &info), 0);
    EXPECT_EQ(info.level, 5);
    mdsim::Array now;
    ASSERT_EQ(mdsim::Load(2, now), 0);
    EXPECT_EQ(now.level, 5);
    EXPECT_EQ(now.autoRemap, "1");
    EXPECT_EQ(Md("level"), "raid5\n");

    kest::test::WriteFile("/sys/block/md2/md/level", "bogus\n");
    ASSERT_EQ(mdsim::Load(2, now), 0);
    EXPECT_EQ(now.level, 5) << "a level the kernel does not know is not taken";
}

TEST(MdSim, AScriptedSyncEndsInTheGivenStates)
{
    mdsim::Array array = Raid5();
    // Each sync status call reports one step. Save already shows the first one in sync_completed,
    // before any call is made.
    array.steps = {{0, 5000}, {1000, 5000}, {4000, 5000}};
    array.endMembers = {
        {"sda5", "in_sync", "0"}, {"sdb5", "in_sync", "1"}, {"sdc5", "in_sync", "2"}};
    array.endRaid10Status = 0;
    ASSERT_EQ(mdsim::Save(array), 0);
    EXPECT_EQ(Md("sync_completed"), "0 / 5000\n");
    Node node("/dev/md2");
    // Three calls use up the steps; the fourth finds the sync finished, and the fifth shows that
    // it stays so.
    const PLAT_MD_SYNC_STATUS expected[] = {
        {1, 0, 5000}, {1, 1000, 5000}, {1, 4000, 5000}, {0, 0, 0}, {0, 0, 0}};
    for (const auto &e : expected) {
        PLAT_MD_SYNC_STATUS status{};
        ASSERT_EQ(PlatMdSyncStatusGet(node.Fd(), &status), 0);
        EXPECT_EQ(status.running, e.running);
        EXPECT_EQ(status.done, e.done);
        EXPECT_EQ(status.total, e.total);
        // In the middle of the sync the attribute follows the step just reported, while the
        // members keep their old states; endMembers applies only once the steps have run out.
        if (e.done == 1000) {
            EXPECT_EQ(Md("sync_completed"), "1000 / 5000\n");
            EXPECT_EQ(Md("dev-sdc5/state"), "spare\n");
        }
    }
    EXPECT_EQ(Md("dev-sdc5/state"), "in_sync\n");
    EXPECT_EQ(Md("degraded"), "0\n");
    EXPECT_EQ(Md("sync_completed"), "none\n");
    EXPECT_EQ(mdsim::CallCount(2, mdsim::kSyncStatus), 5u);
}

TEST(MdSim, FaultKnobsAndMissingVendorCalls)
{
    ASSERT_EQ(mdsim::Save(Raid5()), 0);
    // A fault names the array, the call, which occurrence of it fails, and the errno. Each kind of
    // call has its own count, so the size fault on call 1 still strikes after three array
    // information calls.
    ASSERT_EQ(mdsim::SetFaults({{2, mdsim::kArrayInfo, 2, EIO}, {2, mdsim::kSize, 1, EBUSY}}), 0);
    Node node("/dev/md2");
    mdu_array_info_t info{};
    const int results[] = {0, EIO, 0};
    for (int error : results) {
        // Cleared on each round, because a successful call is expected to leave errno at 0 and
        // would not reset the EIO of the round before.
        errno = 0;
        EXPECT_EQ(PlatMdArrayInfoGet(node.Fd(), &info), error == 0 ? 0 : -1);
        EXPECT_EQ(errno, error);
    }
    uint64_t bytes = 0;
    EXPECT_EQ(PlatMdSizeGet(node.Fd(), &bytes), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(PlatMdSizeGet(node.Fd(), &bytes), 0);

    // The switch takes away the sync and RAID 10 status calls, which then give ENOTTY like any
    // ioctl a driver does not know. Array information keeps working.
    ASSERT_EQ(mdsim::SetVendorCalls(false), 0);
    PLAT_MD_SYNC_STATUS sync{};
    int raid10 = 0;
    EXPECT_EQ(PlatMdSyncStatusGet(node.Fd(), &sync), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(PlatMdRaid10StatusGet(node.Fd(), &raid10), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(PlatMdArrayInfoGet(node.Fd(), &info), 0);
    ASSERT_EQ(mdsim::SetVendorCalls(true), 0);
    EXPECT_EQ(PlatMdRaid10StatusGet(node.Fd(), &raid10), 0);

    // A call name the simulation does not accept makes SetFaults itself fail.
    EXPECT_EQ(mdsim::SetFaults({{2, "no.dots", 1, EIO}}), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(MdSim, DeviceNumbers)
{
    mdsim::Array array = Raid5();
    ASSERT_EQ(mdsim::Save(array), 0);
    array.number = 3;
    array.partitionable = true;
    ASSERT_EQ(mdsim::Save(array), 0);
    // A partitionable array is md_d3 in sysfs, though its node below is still /dev/md3.
    EXPECT_TRUE(Exists("/sys/block/md_d3/md/level"));
    EXPECT_FALSE(Exists("/sys/block/md3"));
    unsigned major = 0;
    unsigned minor = 0;
    {
        Node node("/dev/md2");
        ASSERT_EQ(PlatMdDeviceNumbersGet(node.Fd(), &major, &minor), 0);
        EXPECT_EQ(major, 9u);
        EXPECT_EQ(minor, 2u);
    }
    Node partitionable("/dev/md3");
    EXPECT_EQ(PlatMdDeviceNumbersGet(partitionable.Fd(), &major, &minor), -1);
    EXPECT_EQ(errno, ENXIO) << "no mdp major in /proc/devices";
    // The mdp major is not fixed like md's 9, so it is looked up in /proc/devices. The same open
    // node answers as soon as the line is there.
    kest::test::BindProcFile("devices", kest::test::ProcDevicesWithBlockMajor(252, "mdp"));
    ASSERT_EQ(PlatMdDeviceNumbersGet(partitionable.Fd(), &major, &minor), 0);
    EXPECT_EQ(major, 252u);
    // A partitionable array takes 64 minors, so array 3 starts at 192.
    EXPECT_EQ(minor, 3u * 64);
}

TEST(MdSim, ALoopNodeHoldingAFileSystemIsLeftAlone)
{
    kest::test::MakeDiskImage("/.sandbox/md0.img", 8 << 20);
    kest::sandbox::LoopDevice loop("/.sandbox/md0.img", "/dev/md0");
    mdsim::Array array = Raid5();
    array.number = 0;
    // Save must leave the block device in place here, where it would otherwise make a regular
    // file.
    ASSERT_EQ(mdsim::Save(array), 0);
    struct stat st;
    ASSERT_EQ(stat("/dev/md0", &st), 0);
    EXPECT_TRUE(S_ISBLK(st.st_mode));
    Node node("/dev/md0");
    uint64_t bytes = 0;
    ASSERT_EQ(PlatMdSizeGet(node.Fd(), &bytes), 0);
    // The size is that of the 8 MB loop device, not the 2 MB the description would give, while
    // array information below still comes from the simulation.
    EXPECT_EQ(bytes, 8u << 20);
    mdu_array_info_t info{};
    EXPECT_EQ(PlatMdArrayInfoGet(node.Fd(), &info), 0);
}

TEST(MdSim, OtherDevicesGetTheKernelsAnswer)
{
    kest::test::MakeDiskImage("/dev/sda", 1 << 20);
    kest::test::MakeDiskImage("/dev/md_d0", 1 << 20);
    for (const char *path : {"/dev/sda", "/dev/md_d0"}) {
        Node node(path);
        mdu_array_info_t info{};
        // What the kernel itself answers: ENOTTY, or under the emulator, which
        // passes on only the ioctls it knows, ENOSYS.
        ASSERT_EQ(ioctl(node.Fd(), GET_ARRAY_INFO, &info), -1) << path;
        // The direct ioctl sets the reference; errno is saved before other calls can change it.
        const int kernels = errno;
        EXPECT_TRUE(kernels == ENOTTY || kernels == ENOSYS) << path;
        EXPECT_EQ(PlatMdArrayInfoGet(node.Fd(), &info), -1) << path;
        EXPECT_EQ(errno, kernels) << path;
    }
}

TEST(MdSim, SysfsFormOfTheVendorCalls)
{
    mdsim::Array array = Raid5();
    array.syncRunning = true;
    array.sync = {1000, 5000};
    ASSERT_EQ(mdsim::Save(array), 0);
    PLAT_MD_SYNC_STATUS sync{};
    ASSERT_EQ(PlatMdSysfsSyncStatusGet("md2", &sync), 0);
    EXPECT_EQ(sync.running, 1u);
    EXPECT_EQ(sync.done, 1000u);
    EXPECT_EQ(sync.total, 5000u);
    int raid10 = -1;
    ASSERT_EQ(PlatMdSysfsRaid10StatusGet("md2", &raid10), 0);
    EXPECT_EQ(raid10, 1);

    array.syncRunning = false;
    // With the third member in sync and no sync running, the RAID 10 status goes from 1 to 0.
    array.members[2].state = "in_sync";
    ASSERT_EQ(mdsim::Save(array), 0);
    ASSERT_EQ(PlatMdSysfsSyncStatusGet("md2", &sync), 0);
    EXPECT_EQ(sync.running, 0u);
    ASSERT_EQ(PlatMdSysfsRaid10StatusGet("md2", &raid10), 0);
    EXPECT_EQ(raid10, 0);
    // Names with a path in them are refused, and so is an array that does not exist.
    EXPECT_EQ(PlatMdSysfsSyncStatusGet("../md2", &sync), -1);
    EXPECT_EQ(PlatMdSysfsSyncStatusGet("md9", &sync), -1);
}

}  // namespace
