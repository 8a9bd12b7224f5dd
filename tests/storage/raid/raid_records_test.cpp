// RAID records in memory: list order and counts, copies, member counts and
// searches, the status decision and the pvs line.

#include <cstdio>
#include <gtest/gtest.h>
#include <linux/raid/md_u.h>
#include <string>
#include <vector>

#include "kest_lvm.h"
#include "kest_raid.h"
#include "qlib_err.h"
#include "storage/raid_builders.h"

namespace {

using kest::test::Array;
using kest::test::Members;

// Checks the list, copy, search and status functions on records built in memory, so no array or
// disk is needed. Array and Members make the input, the function under test links, copies or
// judges it, and the lists are then read back in order. Nothing is shared between the tests but
// the library's error code. Lists and copies are released by the test that made them, each through
// its own free function.
std::vector<std::string> Paths(const RAID_LIST *list)
{
    std::vector<std::string> paths;
    for (; list != nullptr; list = list->pNext) {
        paths.push_back(list->pInfo->szDevPath);
    }
    return paths;
}

TEST(RaidList, LaterRecordsFollowTheHead)
{
    RAID_LIST *list = nullptr;
    // An empty list is a bad parameter and gives -1, not a count of 0.
    EXPECT_EQ(KESTRaidListCount(list), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    for (const char *path : {"/dev/md2", "/dev/md3", "/dev/md4"}) {
        ASSERT_EQ(KESTRaidListPush(&list, Array(path, RAID_LEVEL_RAID1, {})), 0);
    }
    // The first record stays the head and each later one goes in right behind it: md2, then md2
    // md3, then md2 md4 md3.
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"/dev/md2", "/dev/md4", "/dev/md3"}));
    EXPECT_EQ(KESTRaidListCount(list), 3);
    EXPECT_EQ(KESTRaidListPush(&list, nullptr), -1);

    // A shared list is released by its last holder.
    list->refCount = 2;
    // With two holders the first free only lowers the count to 1, so the list may still be read
    // below. The second one releases it.
    KESTRaidListFree(list);
    EXPECT_EQ(list->refCount, 1);
    EXPECT_EQ(KESTRaidListCount(list), 3);
    KESTRaidListFree(list);
}

TEST(RaidInfoDup, ACopyWithItsMembersReversed)
{
    RAID_INFO *info =
        Array("/dev/md2", RAID_LEVEL_RAID5,
              {{"/dev/sdc5", RAID_DISK_REBUILDING}, {"/dev/sdb5", 1}, {"/dev/sda5", 1}});
    // This is 2 to the 32nd, one more than 32 bits can hold. A copy through a 32-bit field would
    // turn it into 0.
    info->usedDevSize = 4294967296ull;
    RAID_INFO *copy = KESTRaidInfoDup(info);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->szDevPath, "/dev/md2");
    EXPECT_EQ(copy->usedDevSize, 4294967296ull);
    std::vector<std::string> members;
    for (const RAID_DISK_INFO *disk = copy->pDiskList; disk != nullptr; disk = disk->pNext) {
        // The copy needs member nodes of its own, because both records are freed separately.
        EXPECT_NE(disk, info->pDiskList);
        members.push_back(disk->szDevPath);
    }
    EXPECT_EQ(members, (std::vector<std::string>{"/dev/sda5", "/dev/sdb5", "/dev/sdc5"}));
    KESTRaidInfoFree(info);
    KESTRaidInfoFree(copy);
    EXPECT_EQ(KESTRaidInfoDup(nullptr), nullptr);
}

TEST(RaidMembers, CountsAndDiskSearch)
{
    RAID_DISK_INFO *list = Members({{"/dev/sdc5", RAID_DISK_SPARE},
                                    {"/dev/sdb5", RAID_DISK_FAILED},
                                    {"/dev/sda5", RAID_DISK_NORMAL},
                                    {"/dev/sdaa5", RAID_DISK_REBUILDING}});
    EXPECT_EQ(KESTRaidDiskCount(list, RAID_DISK_NORMAL), 1);
    // The statuses are bits of a mask: one spare and one rebuilding member make 2.
    EXPECT_EQ(KESTRaidDiskCount(list, RAID_DISK_SPARE | RAID_DISK_REBUILDING), 2);
    EXPECT_EQ(KESTRaidDiskCount(list, RAID_DISK_CRASHED), 0);
    // A null list gives 0 members but also sets the error code, so the count alone does not tell
    // it from a list without a match.
    EXPECT_EQ(KESTRaidDiskCount(nullptr, RAID_DISK_NORMAL), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);

    const struct {
        // A name with or without "/dev/", or another partition of the same disk: sda3 finds sda5.
        // The disk name must match as a whole, so "sd" finds nothing.
        const char *disk;
        int found;
        const char *member;
    } cases[] = {
        {"sdb", 1, "/dev/sdb5"},   {"/dev/sdb", 1, "/dev/sdb5"}, {"/dev/sda3", 1, "/dev/sda5"},
        {"sdaa", 1, "/dev/sdaa5"}, {"sdd", 0, nullptr},          {"sd", 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.disk);
        const RAID_DISK_INFO *found = nullptr;
        EXPECT_EQ(KESTRaidDiskListSearch(list, c.disk, &found), c.found);
        if (c.member != nullptr) {
            // Stops the test before a null pointer is read in the next line.
            ASSERT_NE(found, nullptr);
            EXPECT_STREQ(found->szDevPath, c.member);
        }
    }
    EXPECT_EQ(KESTRaidDiskListSearch(list, nullptr, nullptr), -1);
    KESTRaidDiskListFree(list);
}

TEST(RaidStatus, DecidedFromTheMembers)
{
    const struct {
        const char *what;
        // The level as the md driver numbers it, where linear is -1.
        int kernelLevel;
        int raidDisks;
        // One status for each member present; a plain 1 counts as in sync.
        std::vector<int> members;
        // Follows from how many in-sync members are short of raidDisks. RAID 6 of 4 with two in
        // sync is two short, which it can bear, so it is degraded. RAID 10 of 4 with one is three
        // short and crashed. A crashed member decides alone: that RAID 1 still has one in sync.
        int status;
    } cases[] = {
        {"raid1 whole", 1, 2, {1, 1}, RAID_STATUS_NORMAL},
        {"raid1 of 3 with one left",
         1,
         3,
         {1, RAID_DISK_FAILED, RAID_DISK_SPARE},
         RAID_STATUS_DEGRADED},
        {"raid1 none in sync", 1, 2, {RAID_DISK_REBUILDING, RAID_DISK_FAILED}, RAID_STATUS_CRASHED},
        {"a crashed member", 1, 2, {1, RAID_DISK_CRASHED}, RAID_STATUS_CRASHED},
        {"no member", 1, 2, {}, RAID_STATUS_CRASHED},
        {"raid5 rebuilding", 5, 3, {1, 1, RAID_DISK_REBUILDING}, RAID_STATUS_DEGRADED},
        {"raid5 two short", 5, 3, {1}, RAID_STATUS_CRASHED},
        {"raid6 two short", 6, 4, {1, 1}, RAID_STATUS_DEGRADED},
        {"raid10 of 4, two short", 10, 4, {1, 1}, RAID_STATUS_DEGRADED},
        {"raid10 of 4, three short", 10, 4, {1}, RAID_STATUS_CRASHED},
        {"raid0 one short", 0, 2, {1}, RAID_STATUS_CRASHED},
        {"linear whole", -1, 2, {1, 1}, RAID_STATUS_NORMAL},
        {"more in sync than designed", 1, 1, {1, 1}, RAID_STATUS_NORMAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mdu_array_info_t array{};
        array.level = c.kernelLevel;
        array.raid_disks = c.raidDisks;
        std::vector<std::pair<const char *, int>> members;
        for (int status : c.members) {
            // The members share one path, since only their status matters here.
            members.emplace_back("/dev/sda5", status);
        }
        RAID_DISK_INFO *list = Members(members);
        int status = 0;
        EXPECT_EQ(KESTRaidDecideStatus(&array, list, &status), 0);
        EXPECT_EQ(status, c.status);
        KESTRaidDiskListFree(list);
    }
}

TEST(RaidStatus, ToleratedFailures)
{
    const struct {
        int level;
        int raidDisks;
        // RAID 1 bears the loss of all members but one, so 3 of 4. RAID 10 bears half, rounded
        // down: 2 of 5.
        int tolerated;
    } cases[] = {{RAID_LEVEL_RAID0, 4, 0}, {RAID_LEVEL_LINEAR, 4, 0}, {RAID_LEVEL_RAID1, 4, 3},
                 {RAID_LEVEL_RAID5, 4, 1}, {RAID_LEVEL_RAID6, 4, 2},  {RAID_LEVEL_RAID10, 5, 2}};
    for (const auto &c : cases) {
        EXPECT_EQ(KESTRaidParityDiskCount(c.level, c.raidDisks), c.tolerated) << c.level;
    }
}

TEST(LvmPvLine, Fields)
{
    const struct {
        const char *line;
        const char *pv;
        // The name vg1000 becomes a path under /dev, while the group "data" leaves this empty.
        const char *vg;
        const char *uuid;
        int count;
    } cases[] = {
        {"  /dev/md2|vg1000|AbCd-1234|2\n", "/dev/md2", "/dev/vg1000", "AbCd-1234", 2},
        {"  /dev/sdq1|||\n", "/dev/sdq1", "", "", 0},
        {"  /dev/sdr1|data|XyZ|1|extra", "/dev/sdr1", "", "XyZ", 1},
        {"", "", "", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        LVM_PV_SB pv{};
        // Missing fields are no error: an empty line gives 0 with empty texts and a count of 0. A
        // field after the fourth is ignored.
        ASSERT_EQ(KESTLvmPvParseLine(c.line, &pv), 0);
        EXPECT_STREQ(pv.szPvName, c.pv);
        EXPECT_STREQ(pv.szVgPath, c.vg);
        EXPECT_STREQ(pv.szVgUUID, c.uuid);
        EXPECT_EQ(pv.pvCount, c.count);
    }
    LVM_PV_SB pv{};
    EXPECT_EQ(KESTLvmPvParseLine(nullptr, &pv), -1);
}

TEST(LvmLvList, PushCopyAndFree)
{
    LVM_LV_INFO *list = nullptr;
    for (const char *name : {"volume_1", "iscsi_2", "volume_3"}) {
        LVM_LV_INFO *lv = KESTLvmLvInfoAlloc();
        snprintf(lv->szName, sizeof lv->szName, "%s", name);
        ASSERT_EQ(KESTLvmLvInfoPush(&list, lv), 0);
    }
    LVM_LV_INFO *copy = KESTLvmLvInfoListDup(list);
    std::vector<std::string> names;
    for (const LVM_LV_INFO *lv = copy; lv != nullptr; lv = lv->pNext) {
        names.push_back(lv->szName);
    }
    // Push appends at the end here, unlike the RAID list, and the copy keeps the order, unlike the
    // members in KESTRaidInfoDup.
    EXPECT_EQ(names, (std::vector<std::string>{"volume_1", "iscsi_2", "volume_3"}));
    EXPECT_NE(copy, list);
    KESTLvmLvInfoListFree(list);
    KESTLvmLvInfoListFree(copy);
    EXPECT_EQ(KESTLvmLvInfoListDup(nullptr), nullptr);

    LVM_VG_INFO *vg = KESTLvmVgInfoAlloc();
    ASSERT_NE(vg, nullptr);
    // A new group comes with its physical volume list already allocated.
    ASSERT_NE(vg->pPvList, nullptr);
    vg->refCount = 2;
    // Lowers the count from 2 to 1 and keeps the record, which is why it can still be read in the
    // next line.
    KESTLvmVgInfoFree(vg);
    EXPECT_EQ(vg->refCount, 1);
    KESTLvmVgInfoFree(vg);
}

}  // namespace
