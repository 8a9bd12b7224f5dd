// Searching a list of arrays by path, member disk, the partition number of
// the first member and the sync state.

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "kest_raid.h"
#include "storage/raid_builders.h"
#include "support/storage/storage_fixture.h"

namespace {

using kest::test::Array;

// The search gives the first match in list order: sda is in md2 and in md4, and md2 is found.
// Criteria that are set must all hold, so md4 together with "syncing" finds nothing.
TEST(RaidListSearch, ByPathMemberPartitionAndSync)
{
    kest::test::StorageFixture fixture;
    RAID_LIST *list = nullptr;
    KESTRaidListPush(&list, Array("/dev/md2", RAID_LEVEL_RAID5,
                                  {{"/dev/sda5", 1}, {"/dev/sdb5", 1}}, RAID_SYNC_RUNNING));
    // A raid0 has no redundancy to sync, so its pending state must not make it match a search for
    // syncing arrays.
    KESTRaidListPush(&list,
                     Array("/dev/md3", RAID_LEVEL_RAID0, {{"/dev/sdc3", 1}}, RAID_SYNC_PENDING));
    // No sync state is given, which makes md4 the only array found as not syncing. Its sda6 is the
    // second member.
    KESTRaidListPush(&list,
                     Array("/dev/md4", RAID_LEVEL_RAID1, {{"/dev/sdd6", 1}, {"/dev/sda6", 1}}));
    // The filter takes pointers so that null can mean "not asked for" and 0 stays a value; the
    // numbers need variables that outlive the cases.
    const int zero = 0;
    const int one = 1;
    const int five = 5;
    const int six = 6;
    const struct {
        const char *what;
        RAID_SEARCH_FILTER filter;
        const char *found;  // null: none
    } cases[] = {
        {"a path", {"/dev/md4", nullptr, nullptr, RAID_SEARCH_MD_PATH}, "/dev/md4"},
        {"a path of no array", {"/dev/md9", nullptr, nullptr, RAID_SEARCH_MD_PATH}, nullptr},
        {"the first array on a disk",
         {"sda", nullptr, nullptr, RAID_SEARCH_MEMBER_DISK},
         "/dev/md2"},
        {"a disk in no array", {"sde", nullptr, nullptr, RAID_SEARCH_MEMBER_DISK}, nullptr},
        {"another kind matches nothing", {"/dev/md2", nullptr, nullptr, 3}, nullptr},
        {"the first member's partition", {nullptr, nullptr, &six, 0}, "/dev/md4"},
        {"partition 5 of the first member", {nullptr, nullptr, &five, 0}, "/dev/md2"},
        {"not syncing", {nullptr, &zero, nullptr, 0}, "/dev/md4"},
        {"syncing, of a level that syncs", {nullptr, &one, nullptr, 0}, "/dev/md2"},
        {"a path that is not syncing", {"/dev/md4", &one, nullptr, RAID_SEARCH_MD_PATH}, nullptr},
        {"a syncing raid0 does not count",
         {"/dev/md3", &one, nullptr, RAID_SEARCH_MD_PATH},
         nullptr},
        {"nothing set finds nothing", {nullptr, nullptr, nullptr, 0}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RAID_INFO *found = nullptr;
        EXPECT_EQ(KESTRaidListSearch(list, &c.filter, &found), c.found != nullptr ? 1 : 0);
        if (c.found != nullptr) {
            ASSERT_NE(found, nullptr);
            EXPECT_STREQ(found->szDevPath, c.found);
        }
    }
    // A missing filter is an error with -1, while a filter with nothing set is valid and gives 0.
    EXPECT_EQ(KESTRaidListSearch(list, nullptr, nullptr), -1);
    // Frees the list with the arrays pushed into it.
    KESTRaidListFree(list);
}

}  // namespace
