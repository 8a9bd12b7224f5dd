// Whether an array or a space permits a storage task, and with how many
// more disks: records built in memory.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "kest_space_check.h"
#include "storage/raid_builders.h"

using kest::test::Array;

namespace {

// These three states drive the tables below. Only members in state N count as active in the arrays
// that Raid builds; S and F members are listed but not counted.
constexpr int N = RAID_DISK_NORMAL;
constexpr int S = RAID_DISK_SPARE;
constexpr int F = RAID_DISK_FAILED;

// An array of the level whose designed count, status and used size are set.
RAID_INFO *Raid(int level, int designed, int status,
                const std::vector<std::pair<const char *, int>> &members, int sync = RAID_SYNC_NONE)
{
    // The designed count is set apart from the member list, so an array can lack disks. Three N
    // members and one S give activeDisks 3, and one N and one F with designed 2 leave one disk
    // missing.
    RAID_INFO *raid = Array("/dev/md2", level, members, sync);
    raid->designedDisks = designed;
    raid->activeDisks = KESTRaidDiskCount(raid->pDiskList, N);
    raid->status = status;
    // Ask expects this same 1000 back as the member size, so the two must change together.
    raid->usedDevSize = 1000;
    return raid;
}

// Lets Owned release an array through the library's own call. Arrays that go into a space are
// passed as raw pointers instead, because the space's list holds them.
struct RaidFree {
    void operator()(RAID_INFO *raid) const { KESTRaidInfoFree(raid); }
};
using Owned = std::unique_ptr<RAID_INFO, RaidFree>;

// "rc min max", or "rc untouched" when the limit was not written.
std::string Ask(int task, const RAID_INFO *raid)
{
    // No expected answer contains -7, so a count that still holds it was not written. A written
    // zero therefore stays distinct from a limit left alone.
    SPACE_DISK_LIMIT limit = {-7, -7, 7};
    int rc = KESTSpaceIsRaidCanDo(task, raid, &limit);
    if (limit.maxDisks == -7 && limit.minDisks == -7) {
        return std::to_string(rc) + " untouched";
    }
    // Reached whenever a count was written, also when the task is refused with "0 0 0", so a
    // refusal of that kind must still fill in the member size.
    EXPECT_EQ(limit.memberSize, 1000u);
    return std::to_string(rc) + " " + std::to_string(limit.minDisks) + " " +
           std::to_string(limit.maxDisks);
}

TEST(SpaceIsRaidCanDo, TasksByLevelAndState)
{
    // One designed disk and one active, so nothing is missing and repair gives zeros. The other
    // answers are level limits less the disk already there: a mirror allows 4, so 3 more; RAID5
    // needs 3, so at least 2 more.
    Owned oneDisk(Raid(RAID_LEVEL_RAID1, 1, RAID_STATUS_NORMAL, {{"/dev/sda5", N}}));
    Owned degraded(
        Raid(RAID_LEVEL_RAID1, 2, RAID_STATUS_DEGRADED, {{"/dev/sda5", N}, {"/dev/sdb5", F}}));
    // Differs from raid5 below only by the spare, which changes two answers: task 9 needs 0 more
    // disks instead of 1, and task 11 turns from "1 1 1" into a refusal.
    Owned raid5Spare(
        Raid(RAID_LEVEL_RAID5, 3, RAID_STATUS_NORMAL,
             {{"/dev/sda5", N}, {"/dev/sdb5", N}, {"/dev/sdc5", N}, {"/dev/sdd5", S}}));
    Owned raid5(Raid(RAID_LEVEL_RAID5, 3, RAID_STATUS_NORMAL,
                     {{"/dev/sda5", N}, {"/dev/sdb5", N}, {"/dev/sdc5", N}}));
    // The same members and status as degraded, with a sync running. That alone turns the repair
    // answer from "1 1 1" into "0 untouched".
    Owned syncing(Raid(RAID_LEVEL_RAID1, 2, RAID_STATUS_DEGRADED,
                       {{"/dev/sda5", N}, {"/dev/sdb5", F}}, RAID_SYNC_RUNNING));
    // Status is normal and no sync is set, so the refusal has to come from the member that is not
    // yet in sync, which leaves 1 active disk of 2.
    Owned rebuilding(Raid(RAID_LEVEL_RAID1, 2, RAID_STATUS_NORMAL,
                          {{"/dev/sda5", N}, {"/dev/sdb5", RAID_DISK_REBUILDING}}));
    Owned raid0(
        Raid(RAID_LEVEL_RAID0, 2, RAID_STATUS_NORMAL, {{"/dev/sda5", N}, {"/dev/sdb5", N}}));
    // Two kinds of refusal are told apart. An array whose state forbids the task leaves the limit
    // untouched, while a task that does not suit a healthy array, or is unknown, writes zeros.
    struct Case {
        const char *what;
        const RAID_INFO *raid;
        int task;
        std::string answer;
    } cases[] = {
        {"one-disk mirror onto more", oneDisk.get(), 7, "1 1 3"},
        {"one-disk mirror to raid5", oneDisk.get(), 8, "1 2 9999"},
        {"one-disk mirror grow", oneDisk.get(), 10, "0 0 0"},
        {"one-disk mirror repair", oneDisk.get(), 4, "0 0 0"},
        {"one-disk mirror to 11", oneDisk.get(), 11, "1 3 9999"},
        {"degraded repair", degraded.get(), 4, "1 1 1"},
        {"degraded 7", degraded.get(), 7, "0 untouched"},
        {"degraded 8", degraded.get(), 8, "0 untouched"},
        {"degraded 10", degraded.get(), 10, "0 untouched"},
        {"degraded 11", degraded.get(), 11, "0 untouched"},
        {"raid5 with spare 9", raid5Spare.get(), 9, "1 0 9999"},
        {"raid5 with spare 11", raid5Spare.get(), 11, "0 0 0"},
        {"raid5 9", raid5.get(), 9, "1 1 9999"},
        {"raid5 11", raid5.get(), 11, "1 1 1"},
        {"raid5 expand", raid5.get(), 5, "1 1 9999"},
        {"raid5 21", raid5.get(), 21, "1 0 0"},
        {"raid5 6", raid5.get(), 6, "1 0 0"},
        {"raid0 6", raid0.get(), 6, "0 0 0"},
        {"raid0 expand", raid0.get(), 5, "0 0 0"},
        {"resyncing: not even a repair", syncing.get(), 4, "0 untouched"},
        {"a member rebuilding", rebuilding.get(), 8, "0 untouched"},
        {"unknown task", raid5.get(), 12, "0 0 0"},
        {"create is not asked here", raid5.get(), 1, "0 0 0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Ask(c.task, c.raid), c.answer) << c.what;
    }
    // Without an array the answer is a plain 0, and the limit may be null. In the next check a
    // null limit does not change the answer for a permitted task.
    EXPECT_EQ(KESTSpaceIsRaidCanDo(4, nullptr, nullptr), 0);
    EXPECT_EQ(KESTSpaceIsRaidCanDo(7, oneDisk.get(), nullptr), 1);
}

TEST(SpaceIsRaidCanDo, ARepairWithNothingMissing)
{
    // Degraded by its status, yet every designed member is in sync.
    Owned raid(
        Raid(RAID_LEVEL_RAID1, 2, RAID_STATUS_DEGRADED, {{"/dev/sda5", N}, {"/dev/sdb5", N}}));
    // The count is designed less active, here 2 - 2 = 0. The answer is zeros and not "untouched",
    // so the degraded status let the task through and the count refused it.
    EXPECT_EQ(Ask(4, raid.get()), "0 0 0");
}

TEST(SpaceRaidLevelDiskLimit, CountsOfANewArray)
{
    // The last row's plain 0 is a different value from RAID_LEVEL_RAID0, as their minimums of 0
    // and 2 show. A level without limits of its own still gets both counts written.
    struct Case {
        int level;
        int minimum;
        int maximum;
    } cases[] = {
        {RAID_LEVEL_RAID0, 2, -1},
        {RAID_LEVEL_LINEAR, 2, -1},
        {RAID_LEVEL_RAID1, 1, 4},
        {RAID_LEVEL_RAID5, 3, -1},
        {RAID_LEVEL_RAID6, 4, -1},
        {RAID_LEVEL_RAID10, 4, -1},
        {0, 0, -1},
    };
    for (const Case &c : cases) {
        // The preset 7 shows what is written: both counts must change for every row, while
        // memberSize must keep its 7, since a level alone says nothing of a size.
        SPACE_DISK_LIMIT limit = {7, 7, 7};
        KESTSpaceRaidLevelDiskLimit(c.level, &limit);
        EXPECT_EQ(limit.minDisks, c.minimum) << c.level;
        EXPECT_EQ(limit.maxDisks, c.maximum) << c.level;
        EXPECT_EQ(limit.memberSize, 7u) << c.level;
    }
}

struct SpaceFree {
    void operator()(SPACE_INFO *space) const { KESTSpaceInfoFree(space); }
};
using Space = std::unique_ptr<SPACE_INFO, SpaceFree>;

Space SpaceOf(int deviceType, int flags, std::vector<RAID_INFO *> raids)
{
    // Builds a volume by default; a test that needs another space type overwrites the field
    // afterwards. The flags are taken as given and are not derived from the arrays, so a degraded
    // array needs its flag passed too.
    Space space(KESTSpaceInfoAlloc());
    space->deviceType = deviceType;
    space->spaceType = SPACE_TYPE_VOLUME;
    space->status.flags = flags;
    for (RAID_INFO *raid : raids) {
        KESTRaidListPush(&space->pRaidList, raid);
    }
    return space;
}

std::string AskSpace(int task, const SPACE_INFO *space)
{
    // Works as in Ask, but an unwritten limit adds no text, so "1" alone means permitted without
    // counts. The member size is not compared here.
    SPACE_DISK_LIMIT limit = {-7, -7, 7};
    int rc = KESTSpaceCanDo(task, space, &limit);
    std::string text = std::to_string(rc);
    if (limit.maxDisks != -7 || limit.minDisks != -7) {
        text += " " + std::to_string(limit.minDisks) + " " + std::to_string(limit.maxDisks);
    }
    return text;
}

TEST(SpaceCanDo, ByDeviceTypeAndFlags)
{
    // These are functions and not shared arrays because each space holds its arrays in its own
    // list, so every use needs a fresh one.
    auto mirror = [] { return Raid(RAID_LEVEL_RAID1, 1, RAID_STATUS_NORMAL, {{"/dev/sda5", N}}); };
    // Three disks designed and one active, so two are missing; the failed member counts as missing
    // although it is listed.
    auto degraded = [] {
        return Raid(RAID_LEVEL_RAID1, 3, RAID_STATUS_DEGRADED,
                    {{"/dev/sda5", N}, {"/dev/sdb5", F}});
    };
    auto raid5 = [] {
        return Raid(RAID_LEVEL_RAID5, 3, RAID_STATUS_NORMAL,
                    {{"/dev/sda5", N}, {"/dev/sdb5", N}, {"/dev/sdc5", N}});
    };
    // Repair counts depend on the device type. A hybrid space takes the largest need, max(0, 2) =
    // 2, while a mixed unit adds them, 2 + 2 = 4. Both keep a minimum of 1.
    struct Case {
        const char *what;
        Space space;
        int task;
        std::string answer;
    } cases[] = {
        {"hybrid adds", SpaceOf(SPACE_DEVICE_TYPE_HYBRID, 0, {mirror()}), 3, "1"},
        {"hybrid expands", SpaceOf(SPACE_DEVICE_TYPE_HYBRID, 0, {mirror()}), 5, "1 1 9999"},
        {"hybrid degraded expands not",
         SpaceOf(SPACE_DEVICE_TYPE_HYBRID, SPACE_FLAG_DEGRADED, {degraded()}), 5, "0"},
        {"hybrid repair: the most missing",
         SpaceOf(SPACE_DEVICE_TYPE_HYBRID, SPACE_FLAG_DEGRADED, {mirror(), degraded()}), 4,
         "1 1 2"},
        {"hybrid repair needs the flag", SpaceOf(SPACE_DEVICE_TYPE_HYBRID, 0, {mirror()}), 4, "0"},
        {"hybrid 21 by its arrays", SpaceOf(SPACE_DEVICE_TYPE_HYBRID, 0, {mirror(), raid5()}), 21,
         "1"},
        {"hybrid without arrays", SpaceOf(SPACE_DEVICE_TYPE_HYBRID, 0, {}), 3, "0"},
        {"hybrid crashed", SpaceOf(SPACE_DEVICE_TYPE_HYBRID, SPACE_FLAG_CRASHED, {mirror()}), 3,
         "0"},
        {"custom: the first array that permits", SpaceOf(SPACE_DEVICE_TYPE_CUSTOM, 0, {mirror()}),
         7, "1 1 3"},
        {"custom repair needs exactly the flag",
         SpaceOf(SPACE_DEVICE_TYPE_CUSTOM, SPACE_FLAG_DEGRADED, {degraded()}), 4, "1 1 2"},
        {"custom: no task while degraded",
         SpaceOf(SPACE_DEVICE_TYPE_CUSTOM, SPACE_FLAG_DEGRADED, {degraded()}), 8, "0"},
        {"custom: an abnormal group",
         SpaceOf(SPACE_DEVICE_TYPE_CUSTOM, SPACE_FLAG_VG_ABNORMAL, {mirror()}), 7, "0"},
        {"single disk", SpaceOf(SPACE_DEVICE_TYPE_SINGLE, 0, {mirror()}), 7, "0"},
        {"mixed unit expands", SpaceOf(SPACE_DEVICE_TYPE_EBOX_MIXED, 0, {raid5()}), 5, "1 1 9999"},
        {"mixed unit task 6", SpaceOf(SPACE_DEVICE_TYPE_EBOX_MIXED, 0, {raid5()}), 6,
         "1 9999 9999"},
        {"mixed unit repair sums",
         SpaceOf(SPACE_DEVICE_TYPE_EBOX_MIXED, SPACE_FLAG_DEGRADED, {degraded(), degraded()}), 4,
         "1 1 4"},
        {"mixed unit task 7", SpaceOf(SPACE_DEVICE_TYPE_EBOX_MIXED, 0, {mirror()}), 7, "0"},
        {"multiple: task 6 despite flags",
         SpaceOf(SPACE_DEVICE_TYPE_MULTIPLE, SPACE_FLAG_DEGRADED, {raid5()}), 6, "1 0 0"},
        {"multiple: task 7 never", SpaceOf(SPACE_DEVICE_TYPE_MULTIPLE, 0, {mirror()}), 7, "0"},
        {"multiple expands", SpaceOf(SPACE_DEVICE_TYPE_MULTIPLE, 0, {raid5()}), 5, "1 1 9999"},
        {"unknown device type", SpaceOf(9, 0, {raid5()}), 5, "0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AskSpace(c.task, c.space.get()), c.answer) << c.what;
    }
    // A missing space is an error, -1, unlike a missing array, for which KESTSpaceIsRaidCanDo
    // answers 0.
    EXPECT_EQ(KESTSpaceCanDo(4, nullptr, nullptr), -1);
}

}  // namespace

namespace {

TEST(SpaceMinimalDiskSize, ArraysAddTheMemberRoomAndTheSystemArea)
{
    const int v7 = 7;  // a system area of 9437184 sectors
    // Comes to 4831838208 bytes, which does not fit in 32 bits; the ull suffix keeps the product
    // from being computed as int.
    constexpr uint64_t kSystem = 9437184ull * 512;
    auto raid = [](const char *path, uint64_t used) {
        RAID_INFO *info = Array(path, RAID_LEVEL_RAID1, {{"/dev/sda5", N}});
        info->usedDevSize = used;
        return info;
    };
    Space custom = SpaceOf(SPACE_DEVICE_TYPE_CUSTOM, 0, {raid("/dev/md2", 5000000000)});
    // The need of md101 is 700 + 65536 = 66236, with no system area. That of md2 includes it and
    // is far larger, so the smallest is md101's.
    Space twoArrays =
        SpaceOf(SPACE_DEVICE_TYPE_MULTIPLE, 0, {raid("/dev/md2", 900), raid("/dev/md101", 700)});
    // Expected 4096 + 65536 + 131072 = 200704: for a cache the data start at sector 256 replaces
    // the system area.
    Space cache = SpaceOf(SPACE_DEVICE_TYPE_CUSTOM, 0, {raid("/dev/md5", 4096)});
    cache->spaceType = SPACE_TYPE_SSD_CACHE;
    Space cacheWithout = SpaceOf(SPACE_DEVICE_TYPE_CUSTOM, 0, {});
    cacheWithout->spaceType = SPACE_TYPE_SSD_CACHE;
    Space single = SpaceOf(SPACE_DEVICE_TYPE_SINGLE, 0, {raid("/dev/md2", 900)});
    Space unknown = SpaceOf(9, 0, {raid("/dev/md2", 900)});
    // A used size of 0 must give 0 and not the sum of the fixed parts, which would look like a
    // real requirement.
    Space unsized = SpaceOf(SPACE_DEVICE_TYPE_CUSTOM, 0, {raid("/dev/md2", 0)});
    struct Case {
        const char *what;
        const SPACE_INFO *space;
        const char *raidPath;
        uint64_t size;
    } cases[] = {
        {"a custom RAID on md2", custom.get(), nullptr, 5000000000 + 65536 + kSystem},
        {"the smallest need of two", twoArrays.get(), nullptr, 700 + 65536},
        {"the named array alone", twoArrays.get(), "/dev/md2", 900 + 65536 + kSystem},
        {"an SSD cache from sector 256", cache.get(), nullptr, 4096 + 65536 + 256 * 512},
        {"an SSD cache without an array", cacheWithout.get(), nullptr, 0},
        {"a single disk", single.get(), nullptr, 0},
        {"an unknown device type", unknown.get(), nullptr, 0},
        {"no used size", unsized.get(), nullptr, 0},
    };
    for (const Case &c : cases) {
        SPACE_MINIMAL_DISK_SIZE_SPEC wanted = {c.space, c.raidPath, &v7};
        // Starts at 1 so that the rows expecting 0 prove the function wrote the zero. Those rows
        // still return success.
        uint64_t size = 1;
        EXPECT_EQ(KESTSpaceMinimalDiskSizeGet(&wanted, &size), 0) << c.what;
        EXPECT_EQ(size, c.size) << c.what;
    }
    uint64_t size = 0;
    SPACE_MINIMAL_DISK_SIZE_SPEC empty = {nullptr, nullptr, &v7};
    EXPECT_EQ(KESTSpaceMinimalDiskSizeGet(&empty, &size), -1);
    EXPECT_EQ(KESTSpaceMinimalDiskSizeGet(nullptr, &size), -1);
}

}  // namespace
