// One array's life through the storage commands: created, read, carrying
// its space's superblock, removed, and checked by the real mdadm.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "sandbox/run_program.h"
#include "kest_raid.h"
#include "kest_space.h"
#include "support/appliance/appliance.h"
#include "support/storage/storage_fixture.h"

using kest::test::StorageFixture;

namespace {

// What the real mdadm -E prints on standard output, and its status.
std::pair<std::string, int> RealExamine(const std::string &partition)
{
    // The status is taken in its own statement first, because the run has to fill the file before
    // the next line reads it back.
    int status =
        kest::sandbox::RunProgram({KEST_MDADM_PROGRAM, "-E", partition}, "/tmp/examine.out");
    return {kest::test::ReadFile("/tmp/examine.out"), status};
}

TEST(StorageEndToEnd, ACreatedMirrorCarriesItsSpaceUntilItIsRemoved)
{
    StorageFixture fixture;
    fixture.AddPartition("sda5");
    fixture.AddPartition("sdb5");
    // The lock is taken before the first change and given back as the last step, so the create,
    // the block writes and the removal all run under it. Zero is a valid answer; a negative one
    // means the lock was not obtained.
    int lock = KESTSpaceLock(SPACE_LOCK_LVM_VG, 10);
    ASSERT_GE(lock, 0);

    PQLIBSZLIST members = QLIBCSzListAlloc(128);
    QLIBCSzListPush(&members, "/dev/sda5");
    QLIBCSzListPush(&members, "/dev/sdb5");
    RAID_CREATE_SPEC wanted{"/dev/md2", nullptr, RAID_LEVEL_RAID1, 0, 2, 0, members, 0, 0};
    ASSERT_EQ(KESTRaidCreate(&wanted), 0);
    // wanted still points at this list, so the specification must not be used again after the
    // free.
    QLIBCSzListFree(members);
    for (const char *partition : {"/dev/sda5", "/dev/sdb5"}) {
        auto examined = RealExamine(partition);
        EXPECT_EQ(examined.second, 0);
        EXPECT_NE(examined.first.find("Raid Level : raid1"), std::string::npos) << examined.first;
    }

    RAID_INFO *info = nullptr;
    ASSERT_EQ(KESTRaidInfoGet("/dev/md2", &info), 1);
    EXPECT_EQ(info->status, RAID_STATUS_NORMAL);
    EXPECT_EQ(KESTRaidDiskCount(info->pDiskList, RAID_DISK_NORMAL), 2);
    char uuid[RAID_UUID_SIZE] = "";
    ASSERT_EQ(KESTRaidUUIDGet("/dev/md2", uuid, sizeof uuid), 1);

    SPACE_INFO *space = KESTSpaceInfoAlloc();
    space->deviceType = SPACE_DEVICE_TYPE_CUSTOM;
    space->spaceType = SPACE_TYPE_VOLUME;
    snprintf(space->szDevPath, sizeof space->szDevPath, "/dev/md2");
    snprintf(space->szSpacePath, sizeof space->szSpacePath, "/volume1");
    // info is not freed on its own below: it goes with the space's list. The pointer is used again
    // for the removal, so the space has to outlive that call.
    ASSERT_EQ(KESTRaidListPush(&space->pRaidList, info), 0);

    KEST_BLOCK *block = KESTSpaceBlockAlloc();
    snprintf(block->szMagic, sizeof block->szMagic, KEST_BLOCK_MAGIC);
    block->version = KEST_BLOCK_VERSION;
    block->spaceType = SPACE_TYPE_VOLUME;
    snprintf(block->szReference, sizeof block->szReference, "/volume1");
    QLIBCSzListPush(&block->pRaidUUIDs, uuid);
    ASSERT_EQ(KESTSpaceBlockSet(space, block), 0);
    // The block is read into a second record, so the values compared below come from the member
    // disks and not from the record just filled.
    KEST_BLOCK *read = KESTSpaceBlockAlloc();
    ASSERT_EQ(KESTSpaceBlockGet(space, read), 1);
    EXPECT_STREQ(read->szReference, "/volume1");
    ASSERT_EQ(QLIBCSzListCount(read->pRaidUUIDs), 1);
    EXPECT_STREQ(QLIBCSzListItem(read->pRaidUUIDs, 0), uuid);

    // Removal has to clear the md superblock on both partitions as well as stop the array. That is
    // why mdadm must then fail on each one and print nothing on standard output.
    ASSERT_EQ(KESTRaidRemove(info), 0);
    EXPECT_EQ(KESTRaidIsDetected("/dev/md2"), 0);
    for (const char *partition : {"/dev/sda5", "/dev/sdb5"}) {
        auto examined = RealExamine(partition);
        EXPECT_NE(examined.second, 0) << partition;
        EXPECT_EQ(examined.first, "") << partition;
    }
    // The space's own superblock is no md superblock: it stays for its
    // owner to erase.
    EXPECT_EQ(KESTSpaceDiskBlockGet("/dev/sda", read), 1);

    // read is filled once more by the check above, so it can be freed only here. Freeing the space
    // also ends the life of info.
    KESTSpaceBlockFree(read);
    KESTSpaceBlockFree(block);
    KESTSpaceInfoFree(space);
    KESTSpaceUnlock(lock);
}

}  // namespace
