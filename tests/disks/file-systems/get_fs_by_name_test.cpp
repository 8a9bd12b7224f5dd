#include <gtest/gtest.h>

#include "kest_fs.h"

namespace {

TEST(FSNames, MapExactNamesToIdsAndBits)
{
    const struct {
        const char *name;
        int id;
    } cases[] = {
        {"reiserfs", 0}, {"vfat", 1},    {"ext3", 2},    {"ext4", 3}, {"ntfs", 4},
        {"cifs", 5},     {"hfsplus", 6}, {"iso9660", 7}, {"udf", 8},  {"ext2", -1},
        {"tmpfs", -1},   {"EXT4", -1},   {"ext4 ", -1},  {"ext", -1}, {"", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KESTGetFSIdByName(c.name), c.id);
        EXPECT_EQ(KESTGetFSBitByName(c.name), c.id < 0 ? 0 : 1 << c.id);
    }
    EXPECT_EQ(KESTGetFSIdByName(nullptr), -1);
    EXPECT_EQ(KESTGetFSBitByName(nullptr), 0);
}

}  // namespace
