// The RAID actions a hybrid space's data-partition plan turns into: per
// layer a repair, a growth or a migration of the RAID on its partition
// number, or a new RAID named by the md paths nothing uses yet.

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_space_expand.h"
#include "plat_md_sim.h"
#include "storage/raid_builders.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"

using namespace kest::test;

namespace {

using Strings = std::vector<std::string>;

// Checks how a space's arrays and a plan of new partitions become a list of RAID actions. The
// tables describe both as Raid and Layer rows: SpaceOf builds the space and registers its arrays
// in the md simulation, PlanOf builds the plan, and Lines turns the decided actions into text that
// can be compared. The first test covers the decisions and the second the refusals; the last two
// cover the order of the list and the disks taken out of the plan. Simulated arrays have to be
// removed after each row, because a name still in use changes the names given to new arrays.
const char *LevelName(int level)
{
    switch (level) {
    case RAID_LEVEL_RAID0:
        return "raid0";
    case RAID_LEVEL_RAID1:
        return "raid1";
    case RAID_LEVEL_RAID5:
        return "raid5";
    case RAID_LEVEL_RAID6:
        return "raid6";
    default:
        return "?";
    }
}

// One array of a table row. designed is the number of members it should have, which can be more
// than members lists: a degraded raid5 has 3 designed and two members.
struct Raid {
    unsigned md;
    int level;
    int status;
    int designed;
    Strings members;  // as the member list reads: reverse name order
};

// New disks that offer a partition of this number. The disks are whole-disk paths and the
// partition is put together by the code under test: partNo 5 on /dev/sdd gives /dev/sdd5. The
// number also picks the array, the one whose members have the same partition number.
struct Layer {
    int partNo;
    Strings disks;
};

// A space of the device type over the arrays, which also run in the md
// simulation so that their names are taken.
SPACE_INFO *SpaceOf(int deviceType, int redundancy, const std::vector<Raid> &raids)
{
    SPACE_INFO *space = KESTSpaceInfoAlloc();
    space->deviceType = deviceType;
    space->redundancy = redundancy;
    space->spaceType = SPACE_TYPE_VOLUME;
    for (const Raid &raid : raids) {
        // Holds pointers into the strings of the row, which stay valid while the array is built.
        std::vector<std::pair<const char *, int>> members;
        kest::mdsim::Array simulated;
        simulated.number = raid.md;
        for (size_t i = 0; i < raid.members.size(); ++i) {
            members.emplace_back(raid.members[i].c_str(), RAID_DISK_NORMAL);
            // substr(5) cuts "/dev/" off, so "/dev/sda5" is registered as "sda5", with its index
            // as its slot.
            simulated.members.push_back({raid.members[i].substr(5), "in_sync", std::to_string(i)});
        }
        const std::string path = "/dev/md" + std::to_string(raid.md);
        RAID_INFO *info = Array(path.c_str(), raid.level, members);
        // Number, status and designed count are set from the row, so a row can describe an array
        // whose member list does not match its design.
        info->mdNum = static_cast<int>(raid.md);
        info->status = raid.status;
        info->designedDisks = raid.designed;
        // From here the list holds the description; the tests free it with the space.
        KESTRaidListPush(&space->pRaidList, info);
        // Registers the array so that its path counts as used: with md2 saved, the first new RAID
        // becomes md3.
        EXPECT_EQ(kest::mdsim::Save(simulated), 0);
    }
    // A space without arrays has no list head, as in the last check of the refusals.
    if (space->pRaidList != nullptr) {
        space->pRaidList->refCount = 1;
    }
    return space;
}

SPACE_PARTITION *PlanOf(const std::vector<Layer> &layers)
{
    SPACE_PARTITION *plan = nullptr;
    for (const Layer &layer : layers) {
        SPACE_PARTITION *node = KESTSpacePartitionListAlloc();
        node->partNo = layer.partNo;
        // A size that tells the layer: partition 5 gives 1005. The same number at the end of an
        // action's line shows which layer the action came from.
        node->size = 1000u + static_cast<unsigned>(layer.partNo);
        for (const std::string &disk : layer.disks) {
            QLIBCSzListPush(&node->pDisks, disk.c_str());
        }
        KESTSpacePartitionListPush(&plan, node);
    }
    return plan;
}

// "task level name devices size" of each action in list order.
Strings Lines(const SPACE_RAID_ACTION *actions)
{
    // A line such as "5 raid5 /dev/md2 /dev/sdd5 1005" is one action. Several devices are joined
    // by commas, and an empty list of actions gives no lines, so a row can expect {}.
    Strings lines;
    for (; actions != nullptr; actions = actions->pNext) {
        std::string devices;
        for (int i = 0; i < QLIBCSzListCount(actions->pDevices); ++i) {
            devices += (i ? "," : "") + std::string(QLIBCSzListItem(actions->pDevices, i));
        }
        lines.push_back(std::to_string(actions->task) + " " + LevelName(actions->level) + " " +
                        actions->szRaidName + " " + devices + " " + std::to_string(actions->size));
    }
    return lines;
}

// The healthy RAID 5 of three on partition 5 that many rows start from.
const Raid kRaid5 = {
    2, RAID_LEVEL_RAID5, RAID_STATUS_NORMAL, 3, {"/dev/sdc5", "/dev/sdb5", "/dev/sda5"}};

// The leading number is the task: 1 makes a new RAID, 4 repairs, 5 grows, 7 adds the second disk
// to a one-member mirror and 8 migrates a mirror to RAID 5. Missing members are filled before an
// array grows: with 3 designed and 2 present, the first of two disks repairs and the second grows.
TEST(RaidActionDecide, HybridLayersByTheirRaids)
{
    StorageFixture fixture;  // the model whose disk names parse
    // New layers with redundancy 1 become a raid1 from two disks and a raid5 from three;
    // redundancy 2 with four disks gives a raid6. Names are handed out within one plan as well:
    // with md2 and md3 in use, the two new RAIDs are md4 and md5 though neither exists yet. The
    // growth after a migration still reads raid1, the level at the time of deciding.
    const struct {
        const char *what;
        int redundancy;
        std::vector<Raid> raids;
        std::vector<Layer> plan;
        Strings actions;
    } cases[] = {
        {"a grown raid5 and a new mirror on the next layer",
         1,
         {kRaid5},
         {{5, {"/dev/sdd"}}, {6, {"/dev/sdd", "/dev/sde"}}},
         {"5 raid5 /dev/md2 /dev/sdd5 1005", "1 raid1 /dev/md3 /dev/sdd6,/dev/sde6 1006"}},
        {"a degraded raid5 repaired by the first disk, grown by the second",
         1,
         {{2, RAID_LEVEL_RAID5, RAID_STATUS_DEGRADED, 3, {"/dev/sdb5", "/dev/sda5"}}},
         {{5, {"/dev/sdd", "/dev/sde"}}},
         {"4 raid5 /dev/md2 /dev/sdd5 1005", "5 raid5 /dev/md2 /dev/sde5 1005"}},
        {"one disk is no new layer", 1, {kRaid5}, {{7, {"/dev/sdd"}}}, {}},
        {"two new RAIDs of one plan take a name each",
         1,
         {kRaid5, {3, RAID_LEVEL_RAID1, RAID_STATUS_NORMAL, 2, {"/dev/sdb6", "/dev/sda6"}}},
         {{7, {"/dev/sdd", "/dev/sde"}}, {8, {"/dev/sdd", "/dev/sde", "/dev/sdf"}}},
         {"1 raid1 /dev/md4 /dev/sdd7,/dev/sde7 1007",
          "1 raid5 /dev/md5 /dev/sdd8,/dev/sde8,/dev/sdf8 1008"}},
        {"redundancy 2 makes a raid6 of four",
         2,
         {kRaid5},
         {{6, {"/dev/sdd", "/dev/sde", "/dev/sdf", "/dev/sdg"}}},
         {"1 raid6 /dev/md3 /dev/sdd6,/dev/sde6,/dev/sdf6,/dev/sdg6 1006"}},
        {"a one-member raid1 and one disk: more disks",
         1,
         {{2, RAID_LEVEL_RAID1, RAID_STATUS_NORMAL, 1, {"/dev/sda5"}}},
         {{5, {"/dev/sdb"}}},
         {"7 raid1 /dev/md2 /dev/sdb5 1005"}},
        {"a one-member raid1 and two disks: to raid5, then grown",
         1,
         {{2, RAID_LEVEL_RAID1, RAID_STATUS_NORMAL, 1, {"/dev/sda5"}}},
         {{5, {"/dev/sdb", "/dev/sdc"}}},
         {"8 raid1 /dev/md2 /dev/sdb5 1005", "5 raid1 /dev/md2 /dev/sdc5 1005"}},
        {"a healthy mirror migrates with its second member",
         1,
         {{2, RAID_LEVEL_RAID1, RAID_STATUS_NORMAL, 2, {"/dev/sdb5", "/dev/sda5"}}},
         {{5, {"/dev/sdc"}}},
         {"8 raid1 /dev/md2 /dev/sda5 1005", "5 raid1 /dev/md2 /dev/sdc5 1005"}},
        {"a mirror missing its second member takes the first disk",
         1,
         {{2, RAID_LEVEL_RAID1, RAID_STATUS_DEGRADED, 2, {"/dev/sda5"}}},
         {{5, {"/dev/sdc", "/dev/sdd"}}},
         {"8 raid1 /dev/md2 /dev/sdc5 1005", "5 raid1 /dev/md2 /dev/sdd5 1005"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SPACE_INFO *space = SpaceOf(SPACE_DEVICE_TYPE_HYBRID, c.redundancy, c.raids);
        SPACE_PARTITION *plan = PlanOf(c.plan);
        SPACE_RAID_ACTION *actions = nullptr;
        // The result is 0 also when nothing is to be done, as for the single disk on a layer
        // without an array.
        EXPECT_EQ(KESTSpaceRaidActionDecide(SPACE_TASK_EXPAND, space, plan, &actions), 0);
        EXPECT_EQ(Lines(actions), c.actions);
        KESTSpaceRaidActionFree(actions);
        KESTSpacePartitionListFree(plan);
        KESTSpaceInfoFree(space);
        // Takes the row's arrays out of the simulation, or the next row would find their names in
        // use and number its new RAIDs higher.
        for (const Raid &raid : c.raids) {
            kest::mdsim::Remove(raid.md);
        }
    }
}

// Each refusal must leave no list behind, even when an action was already decided, as in the row
// with redundancy 3: its first layer is a valid growth and its second fails. The unknown device
// type is the exception in result: it gives 0 with no actions and no message.
TEST(RaidActionDecide, RefusedSpacesRaidsAndTasks)
{
    StorageFixture fixture;  // the model whose disk names parse
    const struct {
        const char *what;
        int deviceType;
        int task;
        int redundancy;
        std::vector<Raid> raids;
        std::vector<Layer> plan;
        int result;
        const char *log;
    } cases[] = {
        {"a custom RAID",
         SPACE_DEVICE_TYPE_CUSTOM,
         5,
         1,
         {kRaid5},
         {{5, {"/dev/sdd"}}},
         -1,
         "space_raid_action_decide.cpp:%d Not support customize and Multiple RAID yet"},
        {"multiple RAIDs",
         SPACE_DEVICE_TYPE_MULTIPLE,
         5,
         1,
         {kRaid5},
         {{5, {"/dev/sdd"}}},
         -1,
         "space_raid_action_decide.cpp:%d Not support customize and Multiple RAID yet"},
        {"a single disk",
         SPACE_DEVICE_TYPE_SINGLE,
         5,
         1,
         {kRaid5},
         {{5, {"/dev/sdd"}}},
         -1,
         "space_raid_action_decide.cpp:%d Single Disk Space can not decide RAID action"},
        {"an old expansion unit",
         SPACE_DEVICE_TYPE_EBOX,
         5,
         1,
         {kRaid5},
         {{5, {"/dev/sdd"}}},
         -1,
         "space_raid_action_decide.cpp:%d Not support old EBox RAID yet"},
        {"a kind without actions", 9, 5, 1, {kRaid5}, {{5, {"/dev/sdd"}}}, 0, nullptr},
        {"a create task",
         SPACE_DEVICE_TYPE_HYBRID,
         1,
         1,
         {kRaid5},
         {{5, {"/dev/sdd"}}},
         -1,
         "space_raid_action_decide.cpp:%d Not support task for sysdef RAID: 1"},
        {"a crashed RAID",
         SPACE_DEVICE_TYPE_HYBRID,
         5,
         1,
         {{2, RAID_LEVEL_RAID5, RAID_STATUS_CRASHED, 3, {"/dev/sda5"}}},
         {{5, {"/dev/sdd"}}},
         -1,
         "space_raid_action_decide.cpp:%d RAID should not be crashed"},
        {"a raid0 layer",
         SPACE_DEVICE_TYPE_HYBRID,
         5,
         1,
         {{2, RAID_LEVEL_RAID0, RAID_STATUS_NORMAL, 2, {"/dev/sdb5", "/dev/sda5"}}},
         {{5, {"/dev/sdd"}}},
         -1,
         "space_raid_action_decide.cpp:%d TQV RAID should not contains RAID other than RAID 1/5/6"},
        {"a redundancy of 3 for a new layer, after a growth",
         SPACE_DEVICE_TYPE_HYBRID,
         5,
         3,
         {kRaid5},
         {{5, {"/dev/sdd"}}, {6, {"/dev/sdd", "/dev/sde"}}},
         -1,
         "space_raid_action_decide.cpp:%d Failed to get minimal disk for TQV"},
        {"a mirror of three designed",
         SPACE_DEVICE_TYPE_HYBRID,
         5,
         1,
         {{2, RAID_LEVEL_RAID1, RAID_STATUS_NORMAL, 3, {"/dev/sdb5", "/dev/sda5"}}},
         {{5, {"/dev/sdd"}}},
         -1,
         "space_raid1_action_decide.cpp:%d illegal designed disk count: 3 "},
        {"a healthy mirror showing one member",
         SPACE_DEVICE_TYPE_HYBRID,
         5,
         1,
         {{2, RAID_LEVEL_RAID1, RAID_STATUS_NORMAL, 2, {"/dev/sda5"}}},
         {{5, {"/dev/sdd"}}},
         -1,
         "space_raid1_action_decide.cpp:%d illegal designed disk count: 2 , only 1 disk has been seen"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SPACE_INFO *space = SpaceOf(c.deviceType, c.redundancy, c.raids);
        SPACE_PARTITION *plan = PlanOf(c.plan);
        // Starts as a pointer that is neither null nor a real action, so the null expected
        // afterwards shows that the call itself cleared it. It must not be followed or freed.
        SPACE_RAID_ACTION *actions = reinterpret_cast<SPACE_RAID_ACTION *>(&plan);
        EXPECT_EQ(KESTSpaceRaidActionDecide(c.task, space, plan, &actions), c.result);
        EXPECT_EQ(actions, nullptr);
        if (c.log != nullptr) {
            EXPECT_TRUE(SyslogLike(LOG_ERR, c.log));
        }
        KESTSpacePartitionListFree(plan);
        KESTSpaceInfoFree(space);
        for (const Raid &raid : c.raids) {
            kest::mdsim::Remove(raid.md);
        }
    }
    // No plan at all is refused as a bad parameter. The space has no arrays, so there is nothing
    // to remove from the simulation.
    SPACE_INFO *space = SpaceOf(SPACE_DEVICE_TYPE_HYBRID, 1, {});
    SPACE_RAID_ACTION *actions = nullptr;
    EXPECT_EQ(KESTSpaceRaidActionDecide(SPACE_TASK_EXPAND, space, nullptr, &actions), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "space_raid_action_decide.cpp:%d Bad parameters"));
    KESTSpaceInfoFree(space);
}

// The first action stays at the head and each later one is put directly behind it, so those after
// the first run in reverse order of their pushing.
TEST(RaidActionDecide, TheFirstPushedLeadsTheLaterFollowIt)
{
    SPACE_RAID_ACTION *list = nullptr;
    for (const char *name : {"/dev/md2", "/dev/md3", "/dev/md4"}) {
        SPACE_RAID_ACTION *action = KESTSpaceRaidActionAlloc();
        ASSERT_NE(action, nullptr);
        // A fresh action starts with an empty but usable device list.
        EXPECT_EQ(QLIBCSzListCount(action->pDevices), 0);
        snprintf(action->szRaidName, sizeof action->szRaidName, "%s", name);
        KESTSpaceRaidActionPush(&list, action);
    }
    // Pushing null leaves the list as it is.
    KESTSpaceRaidActionPush(&list, nullptr);
    Strings names;
    for (const SPACE_RAID_ACTION *action = list; action != nullptr; action = action->pNext) {
        names.emplace_back(action->szRaidName);
    }
    // Traced: md2; then md2, md3; then md4 goes in behind md2, giving md2, md4, md3.
    EXPECT_EQ(names, (Strings{"/dev/md2", "/dev/md4", "/dev/md3"}));
    KESTSpaceRaidActionFree(list);
}

// A disk used by an action is taken out of its layer of the plan, so the caller can see from the
// plan what was not used.
TEST(RaidActionDecide, TheDisksTakenLeaveThePlan)
{
    StorageFixture fixture;  // the model whose disk names parse
    SPACE_INFO *space =
        SpaceOf(SPACE_DEVICE_TYPE_HYBRID, 1,
                {{2, RAID_LEVEL_RAID1, RAID_STATUS_NORMAL, 2, {"/dev/sdb5", "/dev/sda5"}},
                 {3, RAID_LEVEL_RAID5, RAID_STATUS_DEGRADED, 3, {"/dev/sdb6", "/dev/sda6"}}});
    // Layer 5 has a healthy mirror, layer 6 a raid5 missing one member, and layer 7 no array and
    // one disk.
    SPACE_PARTITION *plan =
        PlanOf({{5, {"/dev/sdc", "/dev/sdd"}}, {6, {"/dev/sdc"}}, {7, {"/dev/sdc"}}});
    SPACE_RAID_ACTION *actions = nullptr;
    ASSERT_EQ(KESTSpaceRaidActionDecide(SPACE_TASK_REPAIR, space, plan, &actions), 0);
    // The mirror's two actions are decided first, 8 and then 5. The repair of md3 is pushed last
    // and lands behind the head, between them. A repair task yields migration and growth as well.
    EXPECT_EQ(Lines(actions),
              (Strings{"8 raid1 /dev/md2 /dev/sda5 1005", "4 raid5 /dev/md3 /dev/sdc6 1006",
                       "5 raid1 /dev/md2 /dev/sdc5,/dev/sdd5 1005"}));
    // Counts the disks still in each layer, in plan order: both of layer 5 went into the growth
    // and the one of layer 6 into the repair.
    Strings left;
    for (const SPACE_PARTITION *node = plan; node != nullptr; node = node->pNext) {
        left.push_back(std::to_string(QLIBCSzListCount(node->pDisks)));
    }
    // The layer too small for a RAID keeps its disk.
    EXPECT_EQ(left, (Strings{"0", "0", "1"}));
    KESTSpaceRaidActionFree(actions);
    KESTSpacePartitionListFree(plan);
    KESTSpaceInfoFree(space);
}

}  // namespace
