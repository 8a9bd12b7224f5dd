// The md driver's level names, as the superblock listing, the space map and
// its dump read and write them.

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "kest_raid.h"
#include "raid/md_names.h"
#include "raid/raid_superblock_line.h"

namespace {

// Every code the system builds arrays of has one name, and the name gives
// the code back.
TEST(RaidLevelNames, EachCodeHasItsNameAndBack)
{
    const struct {
        int level;
        const char *name;
    } cases[] = {
        {RAID_LEVEL_RAID0, "raid0"}, {RAID_LEVEL_RAID1, "raid1"},   {RAID_LEVEL_RAID5, "raid5"},
        {RAID_LEVEL_RAID6, "raid6"}, {RAID_LEVEL_RAID10, "raid10"}, {RAID_LEVEL_LINEAR, "linear"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(kest::storage::RaidLevelName(c.level), nullptr);
        EXPECT_STREQ(kest::storage::RaidLevelName(c.level), c.name);
        int level = 0;
        size_t length = 0;
        ASSERT_TRUE(kest::storage::RaidLevelAtStart(c.name, &level, &length));
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(length, strlen(c.name));
    }
    for (int code : {0, 3, 64, -1}) {
        EXPECT_EQ(kest::storage::RaidLevelName(code), nullptr) << code;
    }
}

// A space map may hold a level with more behind it ("raid5+spare"): the
// longest name that begins the text is its level, so "raid10" is never
// "raid1". The superblock listing takes only a name alone; anything else
// reads as RAID 5.
TEST(RaidLevelNames, TheLongestNameAtTheStartAndTheSuperblocksWholeName)
{
    const struct {
        const char *text;
        bool begins;
        int atStart;
        int superblock;
    } cases[] = {
        {"raid10", true, RAID_LEVEL_RAID10, RAID_LEVEL_RAID10},
        {"raid10+spare", true, RAID_LEVEL_RAID10, RAID_LEVEL_RAID5},
        {"raid1", true, RAID_LEVEL_RAID1, RAID_LEVEL_RAID1},
        {"raid1+spare", true, RAID_LEVEL_RAID1, RAID_LEVEL_RAID5},
        {"raid0", true, RAID_LEVEL_RAID0, RAID_LEVEL_RAID0},
        {"raid6", true, RAID_LEVEL_RAID6, RAID_LEVEL_RAID6},
        {"linear", true, RAID_LEVEL_LINEAR, RAID_LEVEL_LINEAR},
        {"raid4", false, 0, RAID_LEVEL_RAID5},
        {"raid", false, 0, RAID_LEVEL_RAID5},
        {"RAID1", false, 0, RAID_LEVEL_RAID5},
        {"", false, 0, RAID_LEVEL_RAID5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        int level = 0;
        size_t length = 0;
        EXPECT_EQ(kest::storage::RaidLevelAtStart(c.text, &level, &length), c.begins);
        if (c.begins) {
            EXPECT_EQ(level, c.atStart);
        }
        std::string line = std::string("     Raid Level : ") + c.text;
        RAID_SUPERBLOCK sb{};
        kest::storage::RaidSuperblockLineParse(line.data(), &sb);
        EXPECT_EQ(sb.level, c.superblock);
    }
}

}  // namespace
