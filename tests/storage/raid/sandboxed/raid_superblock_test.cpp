// md superblocks as the real `mdadm -E` prints them, and the membership
// questions built on them.

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_raid.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_calls.h"
#include "support/stand-ins/standin_storage.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"

using kest::test::StorageArray;
using kest::test::StorageFixture;
using kest::test::StorageMember;

namespace {

// Only rc counts when it is not 1; the other fields are then fillers.
struct Expected {
    int rc;
    int major;
    int minor;
    std::string uuid;
    std::string path;
    int level;
    int raidDevices;
    // The slot in the array, or -1 for a spare that has none.
    int role;
    uint64_t dataOffset;
};

void ExpectSuperblock(const char *partition, const Expected &e)
{
    RAID_SUPERBLOCK sb{};
    // In a helper a failed ASSERT leaves only the helper, so the caller's loop goes on with the
    // next partition.
    ASSERT_EQ(KESTRaidSuperblockGet(partition, &sb), e.rc);
    if (e.rc != 1) {
        return;
    }
    EXPECT_EQ(sb.majorVersion, e.major);
    EXPECT_EQ(sb.minorVersion, e.minor);
    EXPECT_EQ(sb.szUUID, e.uuid);
    EXPECT_EQ(sb.szDevPath, e.path);
    EXPECT_EQ(sb.level, e.level);
    EXPECT_EQ(sb.raidDevices, e.raidDevices);
    EXPECT_EQ(sb.deviceRole, e.role);
    EXPECT_EQ(sb.dataOffset, e.dataOffset);
    EXPECT_EQ(sb.events, 1);
}

TEST(RaidSuperblock, WhatTheRealToolPrints)
{
    StorageFixture fixture;
    // Three slots and a spare without one: raidDevices is 3 although four partitions carry the
    // superblock.
    StorageArray md3;
    md3.number = 3;
    md3.members = {{"sda5", "in_sync", "0"},
                   {"sdb5", "in_sync", "1"},
                   {"sdc5", "in_sync", "2"},
                   {"sdd5", "spare", "none"}};
    // Comes back unchanged as dataOffset, in sectors. md4 sets none and reads as 2048.
    md3.dataOffsetSectors = 262144;
    fixture.AddArray(md3);
    StorageArray md2;
    md2.number = 2;
    md2.level = 1;
    md2.metadata = "0.90";
    md2.members = {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync", "1"}};
    fixture.AddArray(md2);
    StorageArray md4 = kest::test::InSyncArray(4, 4, {"sde3", "sdf3"});
    fixture.AddArray(md4);
    // A partition that belongs to no array, for the result 0: no superblock, but no failure
    // either.
    fixture.AddPartition("sdg3");

    const std::string uuid3 = StorageFixture::DefaultUuid(3);
    const std::string uuid2 = StorageFixture::DefaultUuid(2);
    const struct {
        const char *partition;
        Expected expected;
    } cases[] = {
        // Name "KestAppliance:3  (local to host KestAppliance)".
        {"/dev/sdc5", {1, 1, 2, uuid3, "/dev/md3", RAID_LEVEL_RAID5, 3, 2, 262144}},
        {"/dev/sdd5", {1, 1, 2, uuid3, "/dev/md3", RAID_LEVEL_RAID5, 3, -1, 262144}},
        // Version 0.90.00, preferred minor 2, the slot from the "this" line;
        // its data begin where the partition does.
        {"/dev/sda3", {1, 0, 90, uuid2, "/dev/md2", RAID_LEVEL_RAID1, 2, 0, 0}},
        {"/dev/sdb3", {1, 0, 90, uuid2, "/dev/md2", RAID_LEVEL_RAID1, 2, 1, 0}},
        // raid4 has no code of its own.
        {"/dev/sdf3",
         {1, 1, 2, StorageFixture::DefaultUuid(4), "/dev/md4", RAID_LEVEL_RAID5, 2, 1, 2048}},
        {"/dev/sdg3", {0, 0, 0, "", "", 0, 0, 0, 0}},
        // A 0.90 superblock of a partition that ends with its disk is the
        // whole disk's too, as on the appliance.
        {"/dev/sda", {1, 0, 90, uuid2, "/dev/md2", RAID_LEVEL_RAID1, 2, 0, 0}},
        {"/dev/sdg", {0, 0, 0, "", "", 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.partition);
        ExpectSuperblock(c.partition, c.expected);
    }
    // Checks the exact command of the last case, so a case added after /dev/sdg changes what is
    // expected here.
    EXPECT_EQ(kest::test::StandInCalls().back(), "/sbin/mdadm -E /dev/sdg");
}

TEST(RaidSuperblock, AReplacementRoleFailsTheRead)
{
    StorageFixture fixture;
    StorageArray md2;
    md2.number = 2;
    // The last field of sdd5 makes it a replacement for slot 2, which sdc5 still holds. The tool
    // then prints a role in words the reader does not accept, and the read fails instead of
    // reporting a second member in slot 2.
    md2.members = {{"sda5", "in_sync", "0"},
                   {"sdb5", "in_sync", "1"},
                   {"sdc5", "in_sync", "2"},
                   {"sdd5", "spare", "2", true}};
    fixture.AddArray(md2);
    RAID_SUPERBLOCK sb{};
    EXPECT_EQ(KESTRaidSuperblockGet("/dev/sdd5", &sb), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "raid_superblock_get.cpp:%d bad device order format: 'Replacement device 2'."));
}

// Feeds text to the parser in place of the tool's output. Lines that are absent or unknown leave
// their fields empty or 0 and still give 1; a version or role that is present but malformed fails
// the read, while a bad data offset only reads as 0.
TEST(RaidSuperblock, ShapesTheToolDoesNotPrint)
{
    const struct {
        const char *what;
        const char *text;
        int rc;
        const char *uuid;
        const char *path;
        int role;
        int events;
        // 8589934592 is 2^33 and would be cut in 32 bits. 18446744073709551616 is 2^64, one more
        // than the type holds, and gives 0, neither a wrapped nor a capped value.
        uint64_t dataOffset;
    } cases[] = {
        {"a remark after the uuid",
         "           UUID : 0a0b0c0d:01020304:05060708:090a0b0c (local to host x)\n", 1,
         "0a0b0c0d:01020304:05060708:090a0b0c", "", 0, 0, 0},
        {"a name without a number names no array", "           Name : backup\n   Events : 77\n", 1,
         "", "", 0, 77, 0},
        {"a name with its number alone", "           Name : 12\n", 1, "", "/dev/md12", 0, 0, 0},
        {"no dot in the version", "        Version : 1\n", -1, "", "", 0, 0, 0},
        {"an unknown role", "   Device Role : Journal\n", -1, "", "", 0, 0, 0},
        {"an old-format line of this member", "this     3       8       37        3      spare\n",
         1, "", "", 3, 0, 0},
        {"lines without a key", "/dev/sdb5:\n\n", 1, "", "", 0, 0, 0},
        // A data offset that does not read is none: never a guess.
        {"a data offset past 32 bits", "    Data Offset : 8589934592 sectors\n", 1, "", "", 0, 0,
         8589934592},
        {"a data offset in another unit", "    Data Offset : 128 MiB\n", 1, "", "", 0, 0, 0},
        {"a data offset past 64 bits", "    Data Offset : 18446744073709551616 sectors\n", 1, "",
         "", 0, 0, 0},
        {"a data offset without its number", "    Data Offset : sectors\n", 1, "", "", 0, 0, 0},
    };
    StorageFixture fixture;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kest::test::SetCannedOutput("mdadm", c.text);
        // Zeroed for each case, so nothing left by an earlier text can pass for a result.
        RAID_SUPERBLOCK sb{};
        ASSERT_EQ(KESTRaidSuperblockGet("/dev/sdb5", &sb), c.rc);
        if (c.rc == 1) {
            EXPECT_STREQ(sb.szUUID, c.uuid);
            EXPECT_STREQ(sb.szDevPath, c.path);
            EXPECT_EQ(sb.deviceRole, c.role);
            EXPECT_EQ(sb.events, c.events);
            EXPECT_EQ(sb.dataOffset, c.dataOffset);
        }
    }
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_ERR, "raid_superblock_get.cpp:%d bad version format: '1'."));
    RAID_SUPERBLOCK sb{};
    EXPECT_EQ(KESTRaidSuperblockGet(nullptr, &sb), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST(RaidSuperblock, ADiskBelongsToAnArrayByItsUuid)
{
    StorageFixture fixture;
    StorageArray md2 = kest::test::InSyncArray(2, 1, {"sda5", "sdb5"});
    fixture.AddArray(md2);
    // Has the level of md2 but a number and so a uuid of its own, which is why sdc5 does not
    // belong to md2.
    StorageArray md3 = md2;
    md3.number = 3;
    md3.members = {{"sdc5", "in_sync", "0"}};
    fixture.AddArray(md3);
    // Has no superblock, which means "does not belong" and not an error.
    fixture.AddPartition("sdd5");

    RAID_INFO *info = nullptr;
    ASSERT_EQ(KESTRaidInfoGet("/dev/md2", &info), 1);
    const struct {
        int partNo;
        const char *disk;
        int belongs;
    } cases[] = {
        {5, "/dev/sda", 1}, {5, "sdb", 1},      {0, "/dev/sdb", 1},  // 5 of the first member, sdb5
        {5, "/dev/sdc", 0}, {5, "/dev/sdd", 0}, {3, "/dev/sda", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.disk) + " " + std::to_string(c.partNo));
        // Disk and partition number together name the partition whose superblock is compared: sda
        // and 5 give /dev/sda5. The disk may come with or without "/dev/".
        EXPECT_EQ(KESTRaidIsDiskBelongTo(info, c.partNo, c.disk), c.belongs);
        // KESTRaidInfoGet leaves the uuid empty; the membership call puts it into the record,
        // where it stays also after a 0.
        EXPECT_STREQ(info->szUUID, StorageFixture::DefaultUuid(2).c_str());
    }
    KESTRaidInfoFree(info);
    EXPECT_EQ(KESTRaidIsDiskBelongTo(nullptr, 5, "/dev/sda"), 0);
}

TEST(RaidSuperblock, UuidOfAnArrayWithoutMembers)
{
    StorageFixture fixture;
    StorageArray md2 = kest::test::InSyncArray(2, 1, {"sda5"});
    kest::mdsim::Array array = fixture.AddArray(md2);
    // The uuid is read from a member's superblock, so an array that runs without members has none
    // to offer.
    array.members.clear();
    ASSERT_EQ(kest::mdsim::Save(array), 0);
    // A known text shows that the failing call does not write to the buffer.
    char uuid[64] = "untouched";
    EXPECT_EQ(KESTRaidUUIDGet("/dev/md2", uuid, sizeof uuid), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_RAID_UUID_NOT_FOUND);
    EXPECT_STREQ(uuid, "untouched");
    EXPECT_EQ(KESTRaidUUIDGet("/dev/md2", uuid, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST(RaidSuperblock, UuidIsCutToTheBuffer)
{
    StorageFixture fixture;
    StorageArray md2 = kest::test::InSyncArray(2, 1, {"sda5"});
    fixture.AddArray(md2);
    // Room for 8 characters and the final null. The cut is not reported: the result is 1 as for a
    // whole uuid.
    char uuid[9] = {};
    EXPECT_EQ(KESTRaidUUIDGet("/dev/md2", uuid, sizeof uuid), 1);
    EXPECT_STREQ(uuid, StorageFixture::DefaultUuid(2).substr(0, 8).c_str());
}

TEST(RaidSystemDisk, StatusInTheSystemArrays)
{
    StorageFixture fixture;
    StorageArray md0;
    md0.number = 0;
    md0.level = 1;
    md0.metadata = "0.90";
    md0.members = {{"sda1", "in_sync", "0"},
                   {"sdb1", "in_sync", "1"},
                   {"sdc1", "faulty", "2"},
                   {"sde1", "in_sync", "3"},
                   {"sdf1", "in_sync", "4"}};
    fixture.AddArray(md0);
    StorageArray md1 = md0;
    md1.number = 1;
    // sdc and sde are absent, and sdf is in sync here as in md0, which sets up the swap cases
    // below.
    md1.members = {{"sda2", "in_sync", "0"}, {"sdb2", "faulty", "1"}, {"sdf2", "in_sync", "2"}};
    fixture.AddArray(md1);
    fixture.AddDisk("sdd");
    // Assigns two disks to swap and leaves sde and sdf out, which decides how their presence in
    // md1 is judged.
    kest::test::WriteSettings("/etc/kestinfo.conf", {{"swap_disks", "1 2"}});

    RAID_SYSTEM_INFO pair{};
    ASSERT_EQ(KESTRaidSystemGet(&pair), 0);
    const struct {
        // Taken as a name, a path or a partition's path: /dev/sdf1 also finds sdf2 in md1, so only
        // the disk counts.
        const char *disk;
        int md0;
        int md1;
        // 1 when the disk is in at least one of the arrays, 0 when in neither. An array that lacks
        // the disk reports 32.
        int detail;
        int status;
        int rc;
    } cases[] = {
        {"/dev/sda", 1, 1, 1, RAID_DISK_NORMAL, 1},
        {"sdb", 1, RAID_DISK_FAILED, 1, RAID_DISK_FAILED, 1},
        {"/dev/sdc", RAID_DISK_FAILED, 32, 1, RAID_DISK_FAILED, 1},
        {"/dev/sdd", 32, 32, 0, RAID_DISK_NOT_MEMBER, 0},
        // Not assigned to swap: normal while absent from md1, failed in it.
        {"/dev/sde", 1, 32, 1, RAID_DISK_NORMAL, 1},
        {"/dev/sdf1", 1, 1, 1, RAID_DISK_FAILED, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.disk);
        int md0Status = 0;
        int md1Status = 0;
        EXPECT_EQ(KESTRaidSystemDiskStatusDetailGet(&pair, c.disk, &md0Status, &md1Status),
                  c.detail);
        EXPECT_EQ(md0Status, c.md0);
        EXPECT_EQ(md1Status, c.md1);
        int status = 0;
        EXPECT_EQ(KESTRaidSystemDiskStatusGet(&pair, c.disk, &status), c.rc);
        EXPECT_EQ(status, c.status);
    }
    // Borrows md0 from the pair, so only the pair is freed. Half a pair is refused even for a disk
    // that md0 could answer for.
    RAID_SYSTEM_INFO half{pair.pMd0, nullptr};
    int status = 0;
    EXPECT_EQ(KESTRaidSystemDiskStatusGet(&half, "/dev/sda", &status), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    KESTRaidSystemFree(&pair);
}

}  // namespace
