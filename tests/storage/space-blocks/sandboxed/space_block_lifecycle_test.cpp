// The superblocks of new or changed spaces: blocks filled by mode, rewritten
// after an array joins or is replaced, and blanked when disks leave.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_raid.h"
#include "kest_space_block.h"
#include "support/harness/container_view.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"

using namespace kest::test;

namespace {

// The block holds a list of its own, so it is released through the library's function and not with
// delete.
struct BlockFree {
    void operator()(KEST_BLOCK *block) const { KESTSpaceBlockFree(block); }
};
using Block = std::unique_ptr<KEST_BLOCK, BlockFree>;

struct SpaceFree {
    void operator()(SPACE_INFO *space) const { KESTSpaceInfoFree(space); }
};
using Space = std::unique_ptr<SPACE_INFO, SpaceFree>;

std::string UuidOf(const char *md)
{
    char uuid[64] = {};
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a string. The buffer starts zeroed, so it is a valid string even if nothing is
    // written to it.
    EXPECT_EQ(KESTRaidUUIDGet(md, uuid, sizeof uuid), 1) << md;
    return uuid;
}

// A volume on running arrays, in no pool.
Space VolumeOn(const std::vector<const char *> &arrays, const char *path = "/volume1")
{
    // The list of arrays must not be empty, as the first one names both the device and the pool
    // path. Each array has to be running already, because its record is read from the system and
    // not made up here.
    Space space(KESTSpaceInfoAlloc());
    space->spaceType = SPACE_TYPE_VOLUME;
    space->deviceType = SPACE_DEVICE_TYPE_CUSTOM;
    snprintf(space->szDevPath, sizeof space->szDevPath, "%s", arrays.front());
    snprintf(space->szPoolPath, sizeof space->szPoolPath, "%s", arrays.front());
    snprintf(space->szSpacePath, sizeof space->szSpacePath, "%s", path);
    for (const char *md : arrays) {
        RAID_INFO *raid = nullptr;
        EXPECT_EQ(KESTRaidInfoGet(md, &raid), 1) << md;
        // The record is handed to the space's list and is released with the space, so it is not
        // freed here.
        KESTRaidListPush(&space->pRaidList, raid);
    }
    return space;
}

// Reads one disk's block and checks the answer on the way: 1 for a block found, 0 for a disk
// without one. Callers that expect 0 ignore the block returned.
Block ReadBlock(const char *disk, int expected = 1)
{
    Block block(KESTSpaceBlockAlloc());
    EXPECT_EQ(KESTSpaceDiskBlockGet(disk, block.get()), expected) << disk;
    return block;
}

// The reference follows from the device's number. An array gives its number less one, so md2 is
// /volume1 and md100 is /volume99, but md101 becomes /volumeX1. A volume group keeps its number,
// so vg3 is /volume3, except that vg1000 is /volume1. A path of neither kind succeeds with an
// empty reference, while a group or array name without a number fails.
TEST(SpaceBlockInit, ReferencesFromDevicePaths)
{
    StorageFixture fixture;
    List uuids{"u1", "u2"};
    List disks{"/dev/sda", "/dev/sdb"};
    struct Case {
        const char *device;
        int rc;
        const char *reference;
    } cases[] = {
        {"/dev/md2", 0, "/volume1"},
        {"/dev/md100", 0, "/volume99"},
        {"/dev/md101", 0, "/volumeX1"},
        {"/dev/vg1000", 0, "/volume1"},
        {"/dev/vg999", 0, "/volume999"},
        {"/dev/vg3", 0, "/volume3"},
        {"/dev/sda", 0, ""},
        {"/dev/vgX", -1, ""},
        {"/dev/md", -1, ""},
    };
    for (const Case &c : cases) {
        Block block(KESTSpaceBlockAlloc());
        // A uuid left in the block beforehand must be gone after the fill: the list has to equal
        // u1, u2 and not stale, u1, u2.
        QLIBCSzListPush(&block->pRaidUUIDs, "stale");
        SPACE_BLOCK_SPEC wanted = {};
        wanted.mode = SPACE_BLOCK_FROM_DEVICE;
        wanted.pRaidUUIDs = uuids.p;
        wanted.pDisks = disks.p;
        wanted.szDevPath = c.device;
        wanted.lvm = 1;
        wanted.pvCount = 2;
        // The group path is given apart from the device, so it must be copied as it stands even
        // when the device is an array such as /dev/md2.
        snprintf(wanted.szVgPath, sizeof wanted.szVgPath, "/dev/vg1000");
        EXPECT_EQ(KESTSpaceBlockInit(&wanted, block.get()), c.rc) << c.device;
        EXPECT_STREQ(block->szReference, c.reference) << c.device;
        if (c.rc == 0) {
            EXPECT_STREQ(block->szMagic, KEST_BLOCK_MAGIC);
            EXPECT_EQ(block->spaceType, static_cast<uint32_t>(SPACE_TYPE_VOLUME));
            EXPECT_EQ(block->lvm, 1u);
            EXPECT_EQ(block->pvCount, 2u);
            EXPECT_STREQ(block->szVgPath, "/dev/vg1000");
            EXPECT_EQ(Items(block->pRaidUUIDs), (std::vector<std::string>{"u1", "u2"})) << c.device;
        }
    }
    EXPECT_TRUE(SyslogLike(LOG_ERR, "space_block_init.cpp:%d Bad VG path: [/dev/vgX]"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "space_block_init.cpp:%d Bad RAID path: [/dev/md]"));
}

// One block is carried through the build and the replacement, so the second step's checks rest on
// what the first one left in it.
TEST(SpaceBlockInit, OtherModesAndMissingFields)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(2, 1, {"sda5"}));
    List disks{"/dev/sda"};
    List raids{"/dev/md2"};
    List uuids{"new-a"};

    Block built(KESTSpaceBlockAlloc());
    SPACE_BLOCK_SPEC build = {};
    build.mode = SPACE_BLOCK_FROM_BUILD;
    build.spaceType = SPACE_TYPE_POOL;
    snprintf(build.szReference, sizeof build.szReference, "/dev/vg1");
    snprintf(build.szReuseId, sizeof build.szReuseId, "reuse_4");
    build.cacheMode = KEST_BLOCK_CACHE_NONE;
    // The build is given array paths and no uuids, so the uuid has to be looked up from the
    // running md2.
    build.pRaidPaths = raids.p;
    build.pDisks = disks.p;
    EXPECT_EQ(KESTSpaceBlockInit(&build, built.get()), 0);
    EXPECT_EQ(built->spaceType, static_cast<uint32_t>(SPACE_TYPE_POOL));
    EXPECT_STREQ(built->szReuseId, "reuse_4");
    EXPECT_EQ(built->lvm, 0u);
    EXPECT_EQ(Items(built->pRaidUUIDs), std::vector<std::string>{UuidOf("/dev/md2")});

    // Replacing the uuids keeps everything else and raises the version.
    built->version = 4;
    SPACE_BLOCK_SPEC replace = {};
    replace.mode = SPACE_BLOCK_NEW_RAIDS;
    replace.pRaidUUIDs = uuids.p;
    replace.pDisks = disks.p;
    // The version goes from 4 to 5, and the list holds new-a alone: md2's uuid is replaced, not
    // kept beside the new one.
    EXPECT_EQ(KESTSpaceBlockInit(&replace, built.get()), 0);
    EXPECT_EQ(built->version, 5u);
    EXPECT_STREQ(built->szReuseId, "reuse_4");
    EXPECT_EQ(Items(built->pRaidUUIDs), std::vector<std::string>{"new-a"});

    // This mode needs nothing but the mode itself, which is why it is missing from the list of
    // failing modes further down.
    SPACE_BLOCK_SPEC fallback = {};
    fallback.mode = SPACE_BLOCK_DEFAULT;
    Block volume(KESTSpaceBlockAlloc());
    EXPECT_EQ(KESTSpaceBlockInit(&fallback, volume.get()), 0);
    EXPECT_STREQ(volume->szReference, "/volume1");
    EXPECT_EQ(volume->spaceType, static_cast<uint32_t>(SPACE_TYPE_VOLUME));

    // A stopped array's uuid cannot be read: the build fails.
    List stopped{"/dev/md7"};
    // Everything else in build is unchanged since its success above, so the array that was never
    // added is the one cause of the failure.
    build.pRaidPaths = stopped.p;
    EXPECT_EQ(KESTSpaceBlockInit(&build, volume.get()), -1);

    // With only the mode set, each listed mode lacks what it works from. The values 5 and -1 check
    // that an unknown mode is refused too.
    SPACE_BLOCK_SPEC bare = {};
    for (int mode : {SPACE_BLOCK_FROM_SPACE, SPACE_BLOCK_FROM_BUILD, SPACE_BLOCK_NEW_RAIDS,
                     SPACE_BLOCK_FROM_DEVICE, 5, -1}) {
        bare.mode = mode;
        EXPECT_EQ(KESTSpaceBlockInit(&bare, volume.get()), -1) << mode;
    }
    EXPECT_EQ(KESTSpaceBlockInit(nullptr, volume.get()), -1);
}

// The disks hold no block at the start, so every value has to be derived from the space: the
// reference from its path and the uuid from its array.
TEST(SpaceBlockInit, AFreshBlockForASpaceWithoutOneReadsBack)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(2, 1, {"sda5", "sdb5"}));
    Space space = VolumeOn({"/dev/md2"});
    Block block(KESTSpaceBlockAlloc());
    SPACE_BLOCK_SPEC wanted = {};
    wanted.mode = SPACE_BLOCK_FROM_SPACE;
    wanted.pSpace = space.get();
    ASSERT_EQ(KESTSpaceBlockInit(&wanted, block.get()), 0);
    EXPECT_STREQ(block->szMagic, KEST_BLOCK_MAGIC);
    EXPECT_EQ(block->version, 5u);
    EXPECT_STREQ(block->szReference, "/volume1");
    EXPECT_STREQ(block->szReuseId, "reuse_1");  // a volume in no pool names its reuse
    EXPECT_EQ(block->lvm, 0u);
    EXPECT_EQ(Items(block->pRaidUUIDs), std::vector<std::string>{UuidOf("/dev/md2")});

    // The fields are, in order, the space, the path of an array to add, the old uuid, the new uuid
    // and further disks to write. With all but the first null, the update makes the same block and
    // writes it to the member disks.
    SPACE_BLOCK_UPDATE update = {space.get(), nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(KESTSpaceBlockUpdate(&update), 0);
    for (const char *disk : {"/dev/sda", "/dev/sdb"}) {
        Block read = ReadBlock(disk);
        EXPECT_STREQ(read->szReference, "/volume1") << disk;
        EXPECT_EQ(Items(read->pRaidUUIDs), std::vector<std::string>{UuidOf("/dev/md2")}) << disk;
    }
}

// A space whose block reads keeps it; the added array and its disks join.
class SpaceWithBlock : public ::testing::Test {
protected:
    // The stored block differs from the space on purpose: it says /volume9 where the space is
    // /volume4. A test can so tell a block that was kept from one made afresh. The uuid "old"
    // stands in it twice to show which entry a replacement touches.
    void SetUp() override
    {
        fixture_.AddArray(InSyncArray(2, 1, {"sda5", "sdb5"}));
        // md3 runs but is not part of the space, so it can be the array that joins, and its disk
        // sdc starts without a block.
        fixture_.AddArray(InSyncArray(3, 1, {"sdc5"}));
        space_ = VolumeOn({"/dev/md2"}, "/volume4");
        Block block(KESTSpaceBlockAlloc());
        snprintf(block->szMagic, sizeof block->szMagic, KEST_BLOCK_MAGIC);
        block->version = KEST_BLOCK_VERSION;
        block->spaceType = SPACE_TYPE_VOLUME;
        snprintf(block->szReference, sizeof block->szReference, "/volume9");
        snprintf(block->szReuseId, sizeof block->szReuseId, "reuse_6");
        snprintf(block->szDescription, sizeof block->szDescription, "kept");
        block->lvm = 1;
        block->pvCount = 1;
        for (const char *uuid : {"old", "mid", "old"}) {
            QLIBCSzListPush(&block->pRaidUUIDs, uuid);
        }
        ASSERT_EQ(KESTSpaceBlockSet(space_.get(), block.get()), 0);
    }

    // Members are destroyed in reverse order, so the space's records are freed while the fixture
    // still stands.
    StorageFixture fixture_;
    Space space_;
};

TEST_F(SpaceWithBlock, InitKeepsItAndAddsTheArray)
{
    Block block(KESTSpaceBlockAlloc());
    SPACE_BLOCK_SPEC wanted = {};
    wanted.mode = SPACE_BLOCK_FROM_SPACE;
    wanted.pSpace = space_.get();
    wanted.szAddRaidPath = "/dev/md3";
    // The array that joins raises pvCount from 1 to 2 and puts its uuid at the end of the list.
    // The uuids already there stay as they are, the repeated one included.
    ASSERT_EQ(KESTSpaceBlockInit(&wanted, block.get()), 0);
    EXPECT_STREQ(block->szMagic, KEST_BLOCK_MAGIC);
    EXPECT_STREQ(block->szReference, "/volume9");
    EXPECT_STREQ(block->szReuseId, "reuse_6");
    EXPECT_STREQ(block->szDescription, "kept");
    EXPECT_EQ(block->pvCount, 2u);
    EXPECT_EQ(block->crossEnclosure, 0u);
    EXPECT_EQ(Items(block->pRaidUUIDs),
              (std::vector<std::string>{"old", "mid", "old", UuidOf("/dev/md3")}));

    // md8 does not exist, so its uuid cannot be read and the whole fill fails, although the
    // space's own block is still readable.
    wanted.szAddRaidPath = "/dev/md8";
    EXPECT_EQ(KESTSpaceBlockInit(&wanted, block.get()), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "space_block_init.cpp:%d Failed to get RAID [/dev/md8] info"));
}

// Only the first match changes: old, mid, old becomes new, mid, old. The disk sdc belongs to no
// array of the space and gets the block only because it is in the added list.
TEST_F(SpaceWithBlock, UpdateReplacesTheFirstOldUuidOnMembersAndAddedDisks)
{
    List added{"/dev/sdc"};
    SPACE_BLOCK_UPDATE update = {space_.get(), nullptr, "old", "new", added.p};
    ASSERT_EQ(KESTSpaceBlockUpdate(&update), 0);
    for (const char *disk : {"/dev/sda", "/dev/sdb", "/dev/sdc"}) {
        Block read = ReadBlock(disk);
        EXPECT_STREQ(read->szReference, "/volume9") << disk;
        EXPECT_EQ(Items(read->pRaidUUIDs), (std::vector<std::string>{"new", "mid", "old"})) << disk;
    }
    // An uuid not in the list changes nothing.
    SPACE_BLOCK_UPDATE absent = {space_.get(), nullptr, "gone", "other", nullptr};
    ASSERT_EQ(KESTSpaceBlockUpdate(&absent), 0);
    EXPECT_EQ(Items(ReadBlock("/dev/sda")->pRaidUUIDs),
              (std::vector<std::string>{"new", "mid", "old"}));
}

// The block has to be complete before the first disk is written. The unknown md8 stops it there,
// so sdc stays without a block and sda keeps the old list.
TEST_F(SpaceWithBlock, AFailedInitWritesNothing)
{
    List added{"/dev/sdc"};
    SPACE_BLOCK_UPDATE update = {space_.get(), "/dev/md8", "old", "new", added.p};
    EXPECT_EQ(KESTSpaceBlockUpdate(&update), -1);
    ReadBlock("/dev/sdc", 0);
    EXPECT_EQ(Items(ReadBlock("/dev/sda")->pRaidUUIDs),
              (std::vector<std::string>{"old", "mid", "old"}));
}

TEST_F(SpaceWithBlock, RemovalBlanksEveryMember)
{
    ASSERT_EQ(KESTSpaceBlockRemove(space_.get()), 0);
    for (const char *disk : {"/dev/sda", "/dev/sdb"}) {
        ReadBlock(disk, 0);
    }
    // A space without arrays has no disks to blank, and that counts as an error here, not as a
    // removal with nothing to do.
    Space empty(KESTSpaceInfoAlloc());
    snprintf(empty->szSpacePath, sizeof empty->szSpacePath, "/volume8");
    EXPECT_EQ(KESTSpaceBlockRemove(empty.get()), -1);
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "space_block_remove.cpp:%d Failed to enum disks of space '/volume8'"));
}

TEST(SpaceReuseId, TheNextUnusedId)
{
    StorageFixture fixture;
    char id[16] = "";
    EXPECT_EQ(KESTSpaceReuseIdNew(id, sizeof id), 0);
    EXPECT_STREQ(id, "reuse_1");
    // Four bytes hold three characters and the end, so the id is cut to "reu" and the call still
    // answers 0. A null buffer or a size of zero is refused.
    char small[4] = "";
    EXPECT_EQ(KESTSpaceReuseIdNew(small, sizeof small), 0);
    EXPECT_STREQ(small, "reu");
    EXPECT_EQ(KESTSpaceReuseIdNew(nullptr, 8), -1);
    EXPECT_EQ(KESTSpaceReuseIdNew(id, 0), -1);
}

}  // namespace
