/*
 * Checks that file system names and statfs magic numbers lead to the same small ids, and that
 * unknown input gives -1 as an id and 0 as a bit.
 */
#include <gtest/gtest.h>

#include "fs_kinds.h"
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
        // The id is the bit's position, so ext4 with id 3 gives 8. An unknown name must give 0, as
        // -1 can't be shifted by.
        EXPECT_EQ(KESTGetFSBitByName(c.name), c.id < 0 ? 0 : 1 << c.id);
    }
    EXPECT_EQ(KESTGetFSIdByName(nullptr), -1);
    EXPECT_EQ(KESTGetFSBitByName(nullptr), 0);
}

// The kernel's magic numbers themselves, as the file systems put them in
// f_type: a table of names that slipped would give another kind.
TEST(FSNames, StatfsMagicsMapToTheirIds)
{
    // Several magics share an id, as 0xEF53 and 0x6969 do, so an id can't be turned back into one
    // magic.
    const struct {
        uint32_t magic;
        int id;
    } cases[] = {
        {0x25521814, 0},  {0x4D44, 1},     {0xEF53, 2},      {0x6969, 2},
        {0x01021994, 2},  {0x5346544E, 4}, {0x65735546, 4},  {0xFF534D42, 5},
        {0x482B, 6},      {0x9660, 7},     {0x15013346, 8},  {0x52654973, -1},
        {0x2011BAB0, -1}, {0x517B, -1},    {0xFE534D42, -1}, {0, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kest::disks::FSIdFromMagic(c.magic), c.id) << std::hex << c.magic;
    }
}

}  // namespace
