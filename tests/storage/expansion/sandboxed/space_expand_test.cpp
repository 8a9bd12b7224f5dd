// A hybrid volume grown onto new disks by the expansion engine: the disks
// prepared by the library, the RAID of the first layer grown, a new RAID
// for the layer above it, the events, the superblocks and the space list;
// and a failure at each call of the growth.

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "plat_md_sim.h"
#include "qlib_err.h"
#include "storage/expansion/hybrid_volume_fixture.h"
#include "support/stand-ins/standin_storage.h"
#include "support/harness/syslog_capture.h"

using namespace kest::test;

namespace {

// Grows a hybrid volume, a RAID 5 of sda, sdb and sdc, onto further disks and compares the
// commands issued, the events, the superblocks and the space list with what the growth has to
// leave. The growth tests call Prepare for the partition plan, pass that plan to Run with the same
// disks, and free it themselves at the end. Run gives the engine's result and, when asked, the
// list of commands. Faults are set before Run, so the engine meets them on its way. The two
// parameterised classes reuse this setup for a degraded rebuild and for a refused command.
class SpaceExpand : public HybridVolumeTest {
protected:
    void SetUp() override
    {
        HybridVolumeTest::SetUp();
        Build({"sda", "sdb", "sdc"}, 5);
    }
};

TEST_F(SpaceExpand, OneLargerDiskGrowsTheFirstLayersRaid)
{
    SPACE_PARTITION *plan = Prepare({"/dev/sdd"});
    Strings calls;
    ASSERT_EQ(Run({"/dev/sdd"}, plan, &calls), 0);
    // The second entry names the arrays that were worked on. Where a command of the growth is
    // refused, the tests below expect the first entry alone.
    EXPECT_EQ(Events(), (Strings{"4 []", "5 [/dev/md2]"}));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "/sbin/mdadm /dev/md2 -a /dev/sdd5");
    // rfind from position 0 is a prefix test: the backup file's name goes on after "md2_" with a
    // part that is not fixed here. The -n 4 is the three old members plus sdd5.
    EXPECT_EQ(calls[1].rfind(
                  "/sbin/mdadm --grow /dev/md2 -n 4 --backup-file=/etc/raid/bkp_reshape/md2_", 0),
              0u)
        << calls[1];
    const std::string uuid = UuidOf("/dev/md2");
    // Comparing with a one-element list checks two things at once: the new disk carries the block
    // as well, and no disk lists a second array.
    for (const char *disk : {"/dev/sda", "/dev/sdb", "/dev/sdc", "/dev/sdd"}) {
        EXPECT_EQ(BlockUuids(disk), Strings{uuid}) << disk;
    }
    EXPECT_TRUE(Exists(SPACE_MAP_FILE));
    SPACE_INFO *space = Volume1();
    // The entry reads name, colon, disk count, so the space list must already show the fourth
    // member.
    EXPECT_EQ(ArraysOf(space), Strings{"/dev/md2:4"});
    KESTSpaceInfoFree(space);
    KESTSpacePartitionListFree(plan);
}

// md3's remapping switch at each pause of the engine's waits.
Strings &RemapAtPauses()
{
    // Static so that the pause hook, a lambda without captures, can reach it. It outlives a test,
    // so whoever records into it clears it first.
    static Strings seen;
    return seen;
}

// Gives the first character of the switch's file, "0" or "1", and "-" while md3 does not exist, so
// it can be called at a pause before the array is made.
std::string Md3Remap()
{
    const std::string path = "/sys/block/md3/md/auto_remap";
    return Exists(path) ? ReadFile(path).substr(0, 1) : "-";
}

// Both new disks join layer 5, and what is left of them becomes partition 6, enough for a mirror.
// Only the first layer's RAID is reshaped; the mirror reaches the volume through LVM.
TEST_F(SpaceExpand, TwoLargerDisksAlsoMakeANewMirrorAbove)
{
    SPACE_PARTITION *plan = Prepare({"/dev/sdd", "/dev/sde"});
    // Enough polls to outlast the reads of the map dump.
    ASSERT_EQ(kest::mdsim::SetSyncEnd(8, false), 0);
    RemapAtPauses().clear();
    kest::core::clockPause = [](uint64_t) { RemapAtPauses().push_back(Md3Remap()); };
    Strings calls;
    ASSERT_EQ(Run({"/dev/sdd", "/dev/sde"}, plan, &calls), 0) << Engine();
    EXPECT_EQ(Events(), (Strings{"4 []", "5 [/dev/md2, /dev/md3]"}));
    // Two additions and one reshape for md2, then creation, pvcreate, vgextend and lvextend for
    // md3: 2 + 1 + 4 = 7. SpaceExpandFailure below relies on the same order.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(Strings(calls.begin(), calls.begin() + 2),
              (Strings{"/sbin/mdadm /dev/md2 -a /dev/sdd5", "/sbin/mdadm /dev/md2 -a /dev/sde5"}));
    EXPECT_EQ(calls[2].rfind(
                  "/sbin/mdadm --grow /dev/md2 -n 5 --backup-file=/etc/raid/bkp_reshape/md2_", 0),
              0u)
        << calls[2];
    EXPECT_EQ(Strings(calls.begin() + 3, calls.end()),
              (Strings{"/sbin/mdadm -C /dev/md3 -e 1.2 -amd -R -l1 -n2 -x0 /dev/sdd6 /dev/sde6",
                       "/sbin/pvcreate -ff -y --metadatasize 512K /dev/md3",
                       "/sbin/vgextend /dev/vg1000 /dev/md3",
                       "/sbin/lvextend --alloc inherit /dev/vg1000/lv -l100%VG"}));
    // Switched on while its resync was waited for, off at the end.
    ASSERT_FALSE(RemapAtPauses().empty());
    // The last pause is the one that counts: an earlier one could fall before md3 exists and
    // record "-".
    EXPECT_EQ(RemapAtPauses().back(), "1");
    EXPECT_EQ(Md3Remap(), "0");
    const Strings uuids = {UuidOf("/dev/md2"), UuidOf("/dev/md3")};
    // These three disks have no partition in md3, yet their blocks must list its uuid too, in the
    // order md2, md3.
    for (const char *disk : {"/dev/sda", "/dev/sdb", "/dev/sdc"}) {
        EXPECT_EQ(BlockUuids(disk), uuids) << disk;
    }
    for (const char *disk : {"/dev/sdd", "/dev/sde"}) {
        EXPECT_EQ(BlockUuids(disk), uuids) << disk;
    }
    SPACE_INFO *space = Volume1();
    EXPECT_EQ(ArraysOf(space).size(), 2u);
    // The names are cut at the colon and sorted, so the test does not depend on the order in which
    // the space lists its arrays: "/dev/md3:2" becomes "/dev/md3".
    Strings names;
    for (const std::string &array : ArraysOf(space)) {
        names.push_back(array.substr(0, array.find(':')));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{"/dev/md2", "/dev/md3"}));
    KESTSpaceInfoFree(space);
    KESTSpacePartitionListFree(plan);
}

// A new array that reports "active" in place of a clean state must not go under the volume. The
// engine stops it, clears its members and fails the run.
TEST_F(SpaceExpand, ANewRaidNotCleanIsTakenApart)
{
    SPACE_PARTITION *plan = Prepare({"/dev/sdd", "/dev/sde"});
    SetCreatedArrayState("active");
    Strings calls;
    EXPECT_EQ(Run({"/dev/sdd", "/dev/sde"}, plan, &calls), -1);
    EXPECT_TRUE(
        SyslogLike(LOG_ERR,
                   "space_expand_by_create_raid.cpp:%d Chech RAID [/dev/md3] state result is [0], "
                   "not active right after creation, stop it. (0x%d)"))
        << Engine();
    EXPECT_EQ(KESTRaidIsDetected("/dev/md3"), 0);
    // An answer of 0 means that no superblock was found, so neither partition can bring the
    // stopped array back.
    for (const char *partition : {"/dev/sdd6", "/dev/sde6"}) {
        RAID_SUPERBLOCK sb = {};
        EXPECT_EQ(KESTRaidSuperblockGet(partition, &sb), 0) << partition;
    }
    // The state is checked before LVM hears of the array; a physical volume on md3 would be left
    // without its device once the array is stopped.
    EXPECT_EQ(std::count(calls.begin(), calls.end(),
                         "/sbin/pvcreate -ff -y --metadatasize 512K /dev/md3"),
              0);
    EXPECT_EQ(Events(), Strings{"4 []"});
    KESTSpacePartitionListFree(plan);
}

// The sizes make the layers. With the old disks' size as 1, the new disks hold 1.5, 1.5, 2 and 2.
// Up to 1 they join layer 5, from 1 to 1.5 all four have a partition 6, and from 1.5 to 2 only sdf
// and sdg have a partition 7.
TEST_F(SpaceExpand, AFailedSecondNewRaidLeavesTheFirstsRemappingOff)
{
    // Layers 6 and 7 above the first: a raid5 of four, then a mirror.
    SPACE_PARTITION *plan =
        Prepare({"/dev/sdd", "/dev/sde", "/dev/sdf", "/dev/sdg"},
                {3 * kDiskBytes / 2, 3 * kDiskBytes / 2, 2 * kDiskBytes, 2 * kDiskBytes});
    // Matches the creation of the second new array only, so md3 is complete and in the volume when
    // the run fails.
    SetStorageFate("mdadm", "-C /dev/md4", {1, 0});
    Strings calls;
    EXPECT_EQ(Run({"/dev/sdd", "/dev/sde", "/dev/sdf", "/dev/sdg"}, plan, &calls), -1);
    // The actions run in list order, the later layer's first: it is made
    // first and takes the first name.
    ASSERT_EQ(calls.size(), 10u);
    // Four additions and one reshape fill entries 0 to 4, the four commands for md3 fill 5 to 8,
    // and the refused creation is entry 9, the last.
    EXPECT_EQ(calls[5], "/sbin/mdadm -C /dev/md3 -e 1.2 -amd -R -l1 -n2 -x0 /dev/sdf7 /dev/sdg7");
    EXPECT_EQ(
        calls[9],
        "/sbin/mdadm -C /dev/md4 -e 1.2 -amd -R -l5 -n4 -x0 /dev/sdd6 /dev/sde6 /dev/sdf6 /dev/sdg6");
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "space_raid_action_run.cpp:%d open bad sector of RAID: /dev/md3"))
        << Engine();
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "space_raid_action_run.cpp:%d close bad sector of RAID: /dev/md3"));
    // The failure of md4 must not skip the step that switches md3's remapping off again.
    EXPECT_EQ(Md3Remap(), "0");
    KESTSpacePartitionListFree(plan);
}

// Asks the check alone, without running a growth. An answer of 1 lets the disks through and 0
// refuses them. Which disks are looked at depends on the kind of space: those of the context for a
// hybrid one, those of the request for a custom RAID with requests.
TEST_F(SpaceExpand, ChecksOfTheOfferedDisks)
{
    fixture_.AddDisk("sdd", 2 * kDiskBytes);
    SPACE_INFO *space = Volume1();
    ASSERT_NE(space, nullptr);
    const SPACE_RAID_TARGET md2 = {0, "/dev/md2"};
    PQLIBSZLIST free = NewList({"/dev/sdd"});
    PQLIBSZLIST used = NewList({"/dev/sda"});
    SPACE_RAID_REQUEST request = {free, &md2, nullptr};
    // The last two rows differ in the device type alone. The used disk sda stands in the context
    // and the free sdd in the request, so the hybrid space is refused and the custom RAID passes.
    const struct {
        const char *what;
        int deviceType;
        int task;
        PQLIBSZLIST disks;
        SPACE_RAID_REQUEST *requests;
        int answer;
        unsigned error;  // the error code of a refusal
        const char *log;
    } cases[] = {
        {"a new disk grows the space", SPACE_DEVICE_TYPE_HYBRID, SPACE_TASK_EXPAND, free, nullptr,
         1, 0, nullptr},
        {"a disk of the space", SPACE_DEVICE_TYPE_HYBRID, SPACE_TASK_EXPAND, used, nullptr, 0,
         0xDA00, "space_can_expand.cpp:%d stop expanding space, because 1 of disk is in used."},
        {"a repair of a healthy space", SPACE_DEVICE_TYPE_HYBRID, SPACE_TASK_REPAIR, free, nullptr,
         0, 0xD900, nullptr},
        {"a hybrid space with requests still takes the expansion check", SPACE_DEVICE_TYPE_HYBRID,
         SPACE_TASK_EXPAND, used, &request, 0, 0xDA00,
         "space_can_expand.cpp:%d stop expanding space, because 1 of disk is in used."},
        {"a custom RAID with requests takes the repair check", SPACE_DEVICE_TYPE_CUSTOM,
         SPACE_TASK_EXPAND, used, &request, 1, 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // One loaded space serves all rows: the device type is overwritten instead of building a
        // volume of each kind.
        space->deviceType = c.deviceType;
        const SPACE_EXPAND_CTX ctx = {space, c.disks, c.requests, nullptr};
        // Cleared for each row, so that a code left by the row before cannot pass for this one's.
        QLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KESTSpaceExpandCheck(c.task, &ctx), c.answer);
        if (c.error != 0) {
            EXPECT_EQ(static_cast<unsigned>(QLIBCErrGet()), c.error);
        }
        if (c.log != nullptr) {
            EXPECT_TRUE(SyslogLike(LOG_ERR, c.log));
        }
    }
    // The lists change places: now the request holds the used disk and the context the free one,
    // and the custom RAID is refused.
    request.pDisks = used;
    space->deviceType = SPACE_DEVICE_TYPE_CUSTOM;
    const SPACE_EXPAND_CTX repair = {space, free, &request, nullptr};
    EXPECT_EQ(KESTSpaceExpandCheck(SPACE_TASK_EXPAND, &repair), 0);
    EXPECT_TRUE(SyslogLike(
        LOG_ERR, "space_can_repair.cpp:%d stop repairing space, because 1 of disk is in used."));
    // A missing context is answered as a refusal.
    EXPECT_EQ(KESTSpaceExpandCheck(SPACE_TASK_EXPAND, nullptr), 0);
    QLIBCSzListFree(free);
    QLIBCSzListFree(used);
    KESTSpaceInfoFree(space);
}

// A growth whose rebuild ends degraded, by the space's redundancy.
class SpaceExpandDegraded : public SpaceExpand, public testing::WithParamInterface<int> {};

// The rebuild ends with the array still degraded. With redundancy 1 that fails the run and is
// logged; with redundancy 2 it passes without the message. The closing event comes in both cases.
TEST_P(SpaceExpandDegraded, PassesOnlyWithTwoDisksRedundancy)
{
    const int redundancy = GetParam();
    ASSERT_EQ(kest::mdsim::SetSyncEnd(0, true), 0);
    SPACE_PARTITION *plan = Prepare({"/dev/sdd"});
    EXPECT_EQ(Run({"/dev/sdd"}, plan, nullptr, redundancy), redundancy == 1 ? -1 : 0);
    EXPECT_EQ(Events(), (Strings{"4 []", "5 [/dev/md2]"}));
    // Compared with a condition, so the message must be absent for redundancy 2 as well as present
    // for 1.
    EXPECT_EQ(
        SyslogLike(LOG_ERR,
                   "space_raid_action_run.cpp:%d RAID '/dev/md2' rebuilding err. Stop waiting"),
        redundancy == 1);
    KESTSpacePartitionListFree(plan);
}

INSTANTIATE_TEST_SUITE_P(Redundancy, SpaceExpandDegraded, testing::Values(1, 2));

// Each call of the two-disk growth failing in turn.
class SpaceExpandFailure : public SpaceExpand, public testing::WithParamInterface<int> {};

// Refuses the nth command and expects the run to end there, with the lock released, the group
// active and no closing event.
TEST_P(SpaceExpandFailure, EndsTheRunAfterTheStepsMessage)
{
    // Row n - 1 belongs to command n. The first text comes from the step that failed, the second
    // from the code that called it, and both must be logged. Rows 0 to 2 are the growth of md2,
    // rows 3 to 6 the making of md3.
    static const char *const kMessages[][2] = {
        {"space_raid_add_disk.cpp:%d Failed to add /dev/sdd5 into /dev/md2",
         "space_raid_action_run.cpp:%d Failed to expand RAID [/dev/md2] by add disks"},
        {"space_raid_add_disk.cpp:%d Failed to add /dev/sde5 into /dev/md2",
         "space_raid_action_run.cpp:%d Failed to expand RAID [/dev/md2] by add disks"},
        {"space_raid_action_run.cpp:%d Failed to change disk count (2) of RAID [/dev/md2]",
         "space_raid_action_run.cpp:%d Failed to expand RAID [/dev/md2] by add disks"},
        {"space_expand_by_create_raid.cpp:%d Failed to create RAID on '/dev/md3'. Device count=2",
         "space_raid_action_run.cpp:%d Failed to create RAID 5 to expand"},
        {"space_expand_by_create_raid.cpp:%d Failed to create pv on /dev/md3 ",
         "space_raid_action_run.cpp:%d Failed to create RAID 5 to expand"},
        {"space_expand_by_create_raid.cpp:%d Failed to add /dev/md3 into /dev/vg1000 ",
         "space_raid_action_run.cpp:%d Failed to create RAID 5 to expand"},
        {"space_expand_by_create_raid.cpp:%d Failed to expand /dev/vg1000",
         "space_raid_action_run.cpp:%d Failed to create RAID 5 to expand"},
    };
    const int nth = GetParam();
    SPACE_PARTITION *plan = Prepare({"/dev/sdd", "/dev/sde"});
    SetStorageFateAtCall(static_cast<unsigned>(nth), {1, 0});
    Strings calls;
    EXPECT_EQ(Run({"/dev/sdd", "/dev/sde"}, plan, &calls), -1);
    // The refused command is counted too and nothing may follow it: for nth = 4 these are the
    // three commands for md2 and the refused creation of md3.
    EXPECT_EQ(calls.size(), static_cast<size_t>(nth));
    for (const char *message : kMessages[nth - 1]) {
        EXPECT_TRUE(SyslogLike(LOG_ERR, message)) << message << "\n" << Engine();
    }
    EXPECT_EQ(Events(), Strings{"4 []"});
    // With a wait of 0 the lock is had at once or not at all, so a result of 0 or more shows that
    // the run gave it back. It is released again here.
    const int lock = KESTSpaceLock(SPACE_LOCK_LVM_VG, 0);
    EXPECT_GE(lock, 0);
    KESTSpaceUnlock(lock);
    EXPECT_TRUE(kest::test::lvmsim::Load().groups.at(0).active);
    // Not compared with "0", because md3 does not exist when one of the first four commands is
    // refused and the answer is then "-".
    EXPECT_NE(Md3Remap(), "1");
    KESTSpacePartitionListFree(plan);
}

// The end of Range is exclusive: 1 to 7, one for each row of kMessages.
INSTANTIATE_TEST_SUITE_P(EachCall, SpaceExpandFailure, testing::Range(1, 8));

}  // namespace
