// The space superblock at byte 20480 of each member disk: its layouts on the
// fixture's disks, the byte-order rule of old blocks, broken blocks, and
// the spaces' disk lists.

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_space.h"
#include "plat_md_sim.h"
#include "qlib_err.h"
#include "space-blocks/space_int.h"
#include "storage/raid_builders.h"
#include "support/appliance/appliance.h"
#include "support/harness/container_view.h"
#include "support/storage/disk_fixture.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"

using kest::test::Items;
using kest::test::List;
using kest::test::StorageFixture;

namespace {

// The field offsets in the tables below count from here, so the version at offset 64 lies at byte
// 20544 of the disk.
constexpr uint64_t kAt = 20480;

std::string ReadAt(const std::string &path, uint64_t offset, size_t length)
{
    std::string bytes(length, '\0');
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    // A read that ends early counts as a failure, so a disk that is too small cannot pass for one
    // filled with zeros.
    EXPECT_EQ(pread(fd, bytes.data(), length, static_cast<off_t>(offset)),
              static_cast<ssize_t>(length));
    close(fd);
    return bytes;
}

// Big-endian is the default, as in the blocks the library writes: 5 becomes the bytes 00 00 00 05,
// and with little set 05 00 00 00. Byte i counts from the low end, so it goes to place 3 - i in
// the first case and to place i in the second.
std::string U32(uint32_t value, bool little = false)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<size_t>(little ? i : 3 - i)] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

// Gives a field as it lies on the disk: cut to the width, then filled with zeros. "raid-a" in a
// field of 64 is 6 characters and 58 zeros.
std::string Padded(const std::string &text, size_t width)
{
    std::string field = text.substr(0, width);
    field.resize(width, '\0');
    return field;
}

struct BlockFree {
    void operator()(KEST_BLOCK *block) const { KESTSpaceBlockFree(block); }
};
using Block = std::unique_ptr<KEST_BLOCK, BlockFree>;

// With its end this uuid takes exactly the 64 bytes of one slot in the RAID list, the longest that
// fits.
const std::string kLongUuid(63, 'u');
// These are 512 characters with no room for an end on the disk. The different last letter shows a
// loss of the final byte, which a row of equal letters would hide less plainly.
const std::string kDescription = std::string(511, 'd') + "D";  // fills its field

// A block with every field set.
Block FullBlock(uint32_t version)
{
    // The caller gets a new block each time and may change it freely, as the layout test does to
    // turn it into the expected result.
    Block block(KESTSpaceBlockAlloc());
    snprintf(block->szMagic, sizeof block->szMagic, "%s", KEST_BLOCK_MAGIC);
    block->version = version;
    block->spaceType = SPACE_TYPE_POOL;
    snprintf(block->szReference, sizeof block->szReference, "/volume1");
    snprintf(block->szReuseId, sizeof block->szReuseId, "reuse-7");
    snprintf(block->szDescription, sizeof block->szDescription, "%s", kDescription.c_str());
    block->crossEnclosure = 1;
    block->cacheMode = 1;
    snprintf(block->szCacheUUID, sizeof block->szCacheUUID, "cache-uuid");
    block->lvm = 1;
    snprintf(block->szVgPath, sizeof block->szVgPath, "/dev/vg1");
    snprintf(block->szVgUUID, sizeof block->szVgUUID, "vg-uuid-1");
    block->pvCount = 2;
    for (const std::string &uuid : {std::string("raid-a"), std::string("raid-b"), kLongUuid}) {
        QLIBCSzListPush(&block->pRaidUUIDs, uuid.c_str());
    }
    return block;
}

// Compares field by field with EXPECT, so one run reports all the fields that differ. The uuids
// are compared as lists, so their order counts.
void ExpectFields(const KEST_BLOCK *got, const KEST_BLOCK *want)
{
    EXPECT_STREQ(got->szMagic, want->szMagic);
    EXPECT_EQ(got->version, want->version);
    EXPECT_EQ(got->spaceType, want->spaceType);
    EXPECT_STREQ(got->szReference, want->szReference);
    EXPECT_STREQ(got->szReuseId, want->szReuseId);
    EXPECT_STREQ(got->szDescription, want->szDescription);
    EXPECT_EQ(got->crossEnclosure, want->crossEnclosure);
    EXPECT_EQ(got->cacheMode, want->cacheMode);
    EXPECT_STREQ(got->szCacheUUID, want->szCacheUUID);
    EXPECT_EQ(got->lvm, want->lvm);
    EXPECT_STREQ(got->szVgPath, want->szVgPath);
    EXPECT_STREQ(got->szVgUUID, want->szVgUUID);
    EXPECT_EQ(got->pvCount, want->pvCount);
    EXPECT_EQ(Items(got->pRaidUUIDs), Items(want->pRaidUUIDs));
}

TEST(SpaceBlock, WrittenInTheLayoutOfItsVersionAndReadBack)
{
    StorageFixture fixture;
    fixture.AddDisk("sda");
    // The block is written through the disk and read back through this partition, which must lead
    // to the same block on the whole disk.
    fixture.AddPartition("sda5");
    List disks{"/dev/sda"};
    // The list on the disk is a run of 64-byte slots with nothing between them, so three uuids
    // take 192 bytes.
    const std::string raids = Padded("raid-a", 64) + Padded("raid-b", 64) + Padded(kLongUuid, 64);
    // The layouts differ by whole fields, and what follows a missing field moves up. Version 4
    // lacks the cache mode and cache uuid, 4 + 256 bytes, so the RAID count moves from 1624 to
    // 1364. Version 3 also lacks the reuse id and description, 128 + 512 bytes, which brings the
    // count to 724. A new field in one layout therefore shifts all the offsets after it.
    const struct {
        uint32_t version;
        uint32_t written;  // the version on the disk
        // Each field's bytes where the layout puts it.
        std::vector<std::pair<uint64_t, std::string>> bytes;
        // What a version without the fields reads back.
        bool reuseAndDescription;
        bool cache;
    } cases[] = {
        {5,
         5,
         {{0, Padded(KEST_BLOCK_MAGIC, 64)},
          {64, U32(5)},
          {68, U32(4)},
          {72, Padded("/volume1", 256)},
          {328, Padded("reuse-7", 128)},
          {456, kDescription},
          {968, U32(1)},
          {972, U32(1)},
          {976, Padded("cache-uuid", 256)},
          {1232, U32(1)},
          {1236, Padded("/dev/vg1", 128)},
          {1364, Padded("vg-uuid-1", 256)},
          {1620, U32(2)},
          {1624, U32(3)},
          {1628, raids}},
         true,
         true},
        {4,
         4,
         {{64, U32(4)},
          {68, U32(4)},
          {72, Padded("/volume1", 256)},
          {328, Padded("reuse-7", 128)},
          {456, kDescription},
          {968, U32(1)},
          {972, U32(1)},
          {976, Padded("/dev/vg1", 128)},
          {1104, Padded("vg-uuid-1", 256)},
          {1360, U32(2)},
          {1364, U32(3)},
          {1368, raids}},
         true,
         false},
        {3,
         3,
         {{64, U32(3)},
          {68, U32(4)},
          {72, Padded("/volume1", 256)},
          {328, U32(1)},
          {332, U32(1)},
          {336, Padded("/dev/vg1", 128)},
          {464, Padded("vg-uuid-1", 256)},
          {720, U32(2)},
          {724, U32(3)},
          {728, raids}},
         false,
         false},
        // The layouts of 1 and 2 hold less than the block: raised to 5.
        {2, 5, {{64, U32(5)}, {1624, U32(3)}, {1628, raids}}, true, true},
        {1, 5, {{64, U32(5)}, {1232, U32(1)}}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        // The area is filled with ff bytes first, so the zeros expected behind short texts must
        // have been written and cannot be left over from an earlier case.
        kest::test::WriteAt("/dev/sda", kAt, std::string(4096, '\xff'));
        Block block = FullBlock(c.version);
        ASSERT_EQ(KESTSpaceDiskBlockSet(disks.p, block.get()), 0);
        for (const auto &field : c.bytes) {
            SCOPED_TRACE(field.first);
            EXPECT_EQ(ReadAt("/dev/sda", kAt + field.first, field.second.size()), field.second);
        }
        Block read(KESTSpaceBlockAlloc());
        ASSERT_EQ(KESTSpaceDiskBlockGet("/dev/sda5", read.get()), 1);
        // From here block stands for the expected result: it takes the version on the disk and
        // loses what that layout cannot hold.
        block->version = c.written;
        if (!c.reuseAndDescription) {
            block->szReuseId[0] = '\0';
            block->szDescription[0] = '\0';
        }
        if (!c.cache) {
            // A layout without the cache fields reads back as no cache, not as the value 1 that
            // was set before the write.
            block->cacheMode = KEST_BLOCK_CACHE_NONE;
            block->szCacheUUID[0] = '\0';
        }
        ExpectFields(read.get(), block.get());
    }
}

// A block as the test lays it out on the disk.
struct Raw {
    // The area starts as zeros, so a field that a test does not set reads as 0 or as an empty
    // text.
    std::string bytes = std::string(2048, '\0');
    // The text replaces as many bytes as it has, so the area keeps its size as long as offset and
    // length together stay within 2048. No end is added: it comes from the zeros already there.
    // Returning the object lets the calls be chained.
    Raw &Text(uint64_t offset, const std::string &text)
    {
        bytes.replace(offset, text.size(), text);
        return *this;
    }
    Raw &Number(uint64_t offset, uint32_t value, bool little = false)
    {
        return Text(offset, U32(value, little));
    }
};

// The oldest layout has no cross-enclosure number, so lvm stands at 328, where version 3 keeps
// that field. The group path takes 128 bytes from 332, its uuid 256 from 460, and the volume count
// at 716 comes last, with no RAID list after it.
Raw Version1(bool little)
{
    return Raw()
        .Text(0, KEST_BLOCK_MAGIC)
        .Number(64, 1, little)
        .Number(68, SPACE_TYPE_VOLUME, little)
        .Text(72, "/volume2")
        .Number(328, 1, little)
        .Text(332, "/dev/vg2")
        .Text(460, "vg-uuid-2")
        .Number(716, 1, little);
}

// The answers are 1 for a block that was read, 0 for a disk that has none and -1 for a block that
// is there but broken. One letter more than the magic already means no block, so the whole text is
// compared and not just its beginning. Either byte order is understood, yet a version of 6 is
// refused in both. The RAID count may be 128 at most.
TEST(SpaceBlock, WhatIsOnTheDiskReadsAsItShould)
{
    StorageFixture fixture;
    fixture.AddDisk("sda");
    const struct {
        const char *what;
        Raw raw;
        int rc;
        const char *log;  // "" for none
    } cases[] = {
        {"no magic", Raw().Text(0, "KESTRAVA_SUPER_BLOCKS"), 0, ""},
        {"version 0", Raw().Text(0, KEST_BLOCK_MAGIC), 0, ""},
        {"version 6", Raw().Text(0, KEST_BLOCK_MAGIC).Number(64, 6), -1,
         "space_disk_block_get.cpp:%d bad kestblock version 6 of /dev/sda"},
        {"a version 6 stored little-endian", Raw().Text(0, KEST_BLOCK_MAGIC).Number(64, 6, true),
         -1, "space_disk_block_get.cpp:%d bad kestblock version 6 of /dev/sda"},
        {"version 1, big-endian", Version1(false), 1, ""},
        {"version 1, little-endian", Version1(true), 1, ""},
        {"a RAID count of 128", Raw().Text(0, KEST_BLOCK_MAGIC).Number(64, 2).Number(720, 128), 1,
         ""},
        {"a RAID count of 129", Raw().Text(0, KEST_BLOCK_MAGIC).Number(64, 2).Number(720, 129), -1,
         "space_disk_block_get.cpp:%d failed to read RAID Count from disk kestblock"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = c.raw.bytes;
        // The zeros wipe what the case before left behind. They also cover the longest list
        // accepted: 128 slots of 64 bytes from offset 724 end at 8916.
        bytes.resize(20480, '\0');
        kest::test::WriteAt("/dev/sda", kAt, bytes);
        Block block(KESTSpaceBlockAlloc());
        EXPECT_EQ(KESTSpaceDiskBlockGet("/dev/sda", block.get()), c.rc);
        if (c.log[0] != '\0') {
            EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, c.log));
        }
        // This tests for a beginning, so it picks both version 1 cases, whatever their byte order,
        // and neither version 0 nor version 6.
        if (std::string(c.what).rfind("version 1", 0) == 0) {
            EXPECT_EQ(block->version, 1u);
            EXPECT_EQ(block->spaceType, static_cast<uint32_t>(SPACE_TYPE_VOLUME));
            EXPECT_STREQ(block->szReference, "/volume2");
            EXPECT_EQ(block->lvm, 1u);
            EXPECT_STREQ(block->szVgPath, "/dev/vg2");
            EXPECT_STREQ(block->szVgUUID, "vg-uuid-2");
            EXPECT_EQ(block->pvCount, 1u);
            EXPECT_EQ(block->cacheMode, static_cast<uint32_t>(KEST_BLOCK_CACHE_NONE));
            EXPECT_EQ(QLIBCSzListCount(block->pRaidUUIDs), 0);
        }
        if (c.rc == 1 && std::string(c.what) == "a RAID count of 128") {
            // The slots hold only zeros, so the uuids are empty texts, but each still counts as an
            // entry.
            EXPECT_EQ(QLIBCSzListCount(block->pRaidUUIDs), 128);
        }
    }
}

// On the disk these fields are full and have no end. The reference and group path must come back
// whole, so their fields in memory need room for one byte more than those on the disk. A uuid
// loses its last character instead.
TEST(SpaceBlock, TextsThatFillTheirFields)
{
    StorageFixture fixture;
    fixture.AddDisk("sda");
    // A uuid field without its end keeps 63 characters.
    std::string bytes = Raw()
                            .Text(0, KEST_BLOCK_MAGIC)
                            .Number(64, 3)
                            .Text(72, std::string(256, 'r'))
                            .Text(336, std::string(128, 'p'))
                            .Number(724, 1)
                            .Text(728, std::string(64, 'x'))
                            .bytes;
    kest::test::WriteAt("/dev/sda", kAt, bytes);
    Block block(KESTSpaceBlockAlloc());
    ASSERT_EQ(KESTSpaceDiskBlockGet("/dev/sda", block.get()), 1);
    EXPECT_EQ(block->szReference, std::string(256, 'r'));
    EXPECT_EQ(block->szVgPath, std::string(128, 'p'));
    EXPECT_EQ(Items(block->pRaidUUIDs), std::vector<std::string>{std::string(63, 'x')});
}

TEST(SpaceBlock, ABlockCutShortByTheDisksEnd)
{
    StorageFixture fixture;
    // The disk ends 512 bytes into the block. The version at 64 can be read, but the description
    // of version 5 runs from 456 to 968 and goes past the end.
    fixture.AddDisk("sda", 20480 + 512);
    kest::test::WriteAt("/dev/sda", kAt,
                        Raw().Text(0, KEST_BLOCK_MAGIC).Number(64, 5).bytes.substr(0, 512));
    Block block(KESTSpaceBlockAlloc());
    EXPECT_EQ(KESTSpaceDiskBlockGet("/dev/sda", block.get()), -1);
    // Two messages are expected, one from the step that failed and one that names the disk.
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "space_disk_block_get.cpp:%d failed to read space info from disk kestblock"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "space_disk_block_get.cpp:%d failed to read kestblock from /dev/sda"));
    // What was read before stays.
    EXPECT_EQ(block->version, 5u);
    // The disk has zero at this place as well, so it is the version above that proves the early
    // part was kept.
    EXPECT_EQ(block->spaceType, 0u);
}

TEST(SpaceBlock, WritingOverADiskList)
{
    // Disks are written in list order and the first failure ends the run, with no undoing: sda
    // keeps its block when sdg fails, and sdc is never reached. A skipped member of md101 and an
    // empty entry are no failures. An entry may also be a partition, as /dev/sdb5 puts the block
    // on sdb.
    const struct {
        const char *what;
        std::vector<std::string> disks;
        int rc;
        std::vector<bool> written;  // of sda, sdb, sdc
    } cases[] = {
        {"every disk", {"/dev/sda", "/dev/sdb5", "/dev/sdc"}, 0, {true, true, true}},
        {"the second fails: the first keeps it, the third is untouched",
         {"/dev/sda", "/dev/sdg", "/dev/sdc"},
         -1,
         {true, false, false}},
        {"a member of md101 is skipped", {"/dev/sda", "/dev/sdb"}, 0, {true, false, false}},
        {"the boot device is refused", {"/dev/kestboot", "/dev/sda"}, -1, {false, false, false}},
        {"an empty entry is passed over", {"", "/dev/sdc"}, 0, {false, false, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is made anew in each case, so neither disks nor arrays carry over to the
        // next one.
        StorageFixture fixture;
        for (const char *disk : {"sda", "sdb", "sdc"}) {
            fixture.AddDisk(disk);
            // The start of the block is cleared, so the magic can be there later only if this case
            // wrote it.
            kest::test::WriteAt(std::string("/dev/") + disk, kAt, std::string(128, '\0'));
        }
        // Only the case that names md101 sets it up, with sdb as its member. In the others sdb is
        // an ordinary disk and is written.
        if (std::string(c.what).find("md101") != std::string::npos) {
            kest::mdsim::Array md101;
            md101.number = 101;
            md101.level = 1;
            md101.componentKB = 1024;
            md101.members = {{"sdb", "in_sync", "0"}};
            ASSERT_EQ(kest::mdsim::Save(md101), 0);
        }
        PQLIBSZLIST list = QLIBCSzListAlloc(128);
        for (const std::string &disk : c.disks) {
            QLIBCSzListPush(&list, disk.c_str());
        }
        Block block = FullBlock(5);
        EXPECT_EQ(KESTSpaceDiskBlockSet(list, block.get()), c.rc);
        QLIBCSzListFree(list);
        const char *names[] = {"/dev/sda", "/dev/sdb", "/dev/sdc"};
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i]);
            // The magic is 20 characters long, and its presence alone decides whether a disk
            // counts as written.
            EXPECT_EQ(ReadAt(names[i], kAt, 20) == "KESTRAVA_SUPER_BLOCK", c.written[i]);
        }
    }
}

// The RAID records pass into the space's list, so the caller frees the space and nothing else.
SPACE_INFO *Space(int deviceType, const char *device, std::vector<RAID_INFO *> raids)
{
    SPACE_INFO *space = KESTSpaceInfoAlloc();
    space->deviceType = deviceType;
    space->spaceType = SPACE_TYPE_VOLUME;
    snprintf(space->szDevPath, sizeof space->szDevPath, "%s", device);
    for (RAID_INFO *raid : raids) {
        KESTRaidListPush(&space->pRaidList, raid);
    }
    return space;
}

// These cases work on records alone and set up no disks. Partitions are turned into their disks,
// and a disk shared by two arrays is named once: sdc5, sda5, sdb5 and sdb6, sda6 give sda, sdb,
// sdc and the answer 3. A space without arrays gives 0, which is not an error at this level.
TEST(SpaceBlock, TheDisksOfASpace)
{
    using kest::test::Array;
    const struct {
        const char *what;
        SPACE_INFO *space;
        std::vector<std::string> disks;
    } cases[] = {
        {"a single disk names its disk",
         Space(SPACE_DEVICE_TYPE_SINGLE, "/dev/sdb3", {}),
         {"/dev/sdb"}},
        {"arrays that share disks: each once, in byte order",
         Space(SPACE_DEVICE_TYPE_MULTIPLE, "/dev/vg1",
               {Array("/dev/md2", RAID_LEVEL_RAID5,
                      {{"/dev/sdc5", 1}, {"/dev/sda5", 1}, {"/dev/sdb5", 1}}),
                Array("/dev/md3", RAID_LEVEL_RAID1, {{"/dev/sdb6", 1}, {"/dev/sda6", 1}})}),
         {"/dev/sda", "/dev/sdb", "/dev/sdc"}},
        {"no arrays", Space(SPACE_DEVICE_TYPE_CUSTOM, "/dev/md9", {}), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PQLIBSZLIST disks = QLIBCSzListAlloc(128);
        EXPECT_EQ(KESTSpaceDiskEnum(c.space, &disks), static_cast<int>(c.disks.size()));
        EXPECT_EQ(Items(disks), c.disks);
        QLIBCSzListFree(disks);
        // The spaces are made when the table is built, so each case has to free its own after its
        // checks.
        KESTSpaceInfoFree(c.space);
    }
    // The caller has to allocate the list: a pointer to a null list is refused like a null
    // pointer, and no list is made for it.
    PQLIBSZLIST none = nullptr;
    SPACE_INFO *space = Space(SPACE_DEVICE_TYPE_SINGLE, "/dev/sdb3", {});
    EXPECT_EQ(KESTSpaceDiskEnum(space, &none), -1);
    EXPECT_EQ(KESTSpaceDiskEnum(space, nullptr), -1);
    KESTSpaceInfoFree(space);
}

// Only sdc holds a block, so the search has to go through the arrays and their members in turn. In
// the first case loop9 fails and is logged, sda and sdb have none, and sdc, the last member of the
// second array, answers. A member that fails must not end the search.
TEST(SpaceBlock, TheBlockOfASpaceFromItsFirstDiskThatHasOne)
{
    using kest::test::Array;
    StorageFixture fixture;
    for (const char *disk : {"sda", "sdb", "sdc"}) {
        fixture.AddDisk(disk);
    }
    // Version 5 is used because its layout keeps every field, so the block read back can be
    // compared in full.
    Block written = FullBlock(5);
    List sdc{"/dev/sdc"};
    ASSERT_EQ(KESTSpaceDiskBlockSet(sdc.p, written.get()), 0);
    const struct {
        const char *what;
        SPACE_INFO *space;
        int rc;
    } cases[] = {
        {"the second array's member",
         Space(SPACE_DEVICE_TYPE_CUSTOM, "/dev/md2",
               {Array("/dev/md2", RAID_LEVEL_RAID1, {{"/dev/loop9", 1}, {"/dev/sda5", 1}}),
                Array("/dev/md3", RAID_LEVEL_RAID1, {{"/dev/sdb5", 1}, {"/dev/sdc5", 1}})}),
         1},
        {"no member has one",
         Space(SPACE_DEVICE_TYPE_CUSTOM, "/dev/md2",
               {Array("/dev/md2", RAID_LEVEL_RAID1, {{"/dev/sda5", 1}, {"/dev/sdb5", 1}})}),
         0},
        {"a single disk", Space(SPACE_DEVICE_TYPE_SINGLE, "/dev/sdc3", {}), 1},
        {"a single disk without one", Space(SPACE_DEVICE_TYPE_SINGLE, "/dev/sdb3", {}), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Block read(KESTSpaceBlockAlloc());
        EXPECT_EQ(KESTSpaceBlockGet(c.space, read.get()), c.rc);
        if (c.rc == 1) {
            ExpectFields(read.get(), written.get());
        }
        KESTSpaceInfoFree(c.space);
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "space_raid_block_get.cpp:%d Failed to get KEST-block of '/dev/loop9'"));
    Block block(KESTSpaceBlockAlloc());
    // A missing space is an error, -1, and must not be mistaken for the 0 of a space whose disks
    // hold no block.
    EXPECT_EQ(KESTSpaceBlockGet(nullptr, block.get()), -1);
    EXPECT_EQ(KESTSpaceRaidBlockGet(nullptr, block.get()), -1);
}

TEST(SpaceBlock, SettingTheBlockOfASpace)
{
    using kest::test::Array;
    StorageFixture fixture;
    for (const char *disk : {"sda", "sdb"}) {
        fixture.AddDisk(disk);
    }
    // The members are given as partitions, but the block is looked for on the whole disks, and
    // both must have it.
    Block block = FullBlock(5);
    SPACE_INFO *space =
        Space(SPACE_DEVICE_TYPE_CUSTOM, "/dev/md2",
              {Array("/dev/md2", RAID_LEVEL_RAID1, {{"/dev/sdb5", 1}, {"/dev/sda5", 1}})});
    EXPECT_EQ(KESTSpaceBlockSet(space, block.get()), 0);
    for (const char *disk : {"/dev/sda", "/dev/sdb"}) {
        Block read(KESTSpaceBlockAlloc());
        EXPECT_EQ(KESTSpaceDiskBlockGet(disk, read.get()), 1);
    }
    KESTSpaceInfoFree(space);

    SPACE_INFO *empty = Space(SPACE_DEVICE_TYPE_CUSTOM, "/dev/md9", {});
    // Listing the disks of such a space gives 0, but a block that can be written nowhere is a
    // failure for the setter.
    EXPECT_EQ(KESTSpaceBlockSet(empty, block.get()), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "space_block_set.cpp:%d Failed to enum disks of space '/dev/md9'"));
    KESTSpaceInfoFree(empty);
}

TEST(SpaceBlock, TheNumberAndTextHelpers)
{
    char text[8] = {};
    // The value starts as 7, so the 0 expected after the short read must have been put there by
    // the reader.
    uint32_t value = 7;
    EXPECT_EQ(KESTSpaceBlockStrRead(-1, text, 4), -1);
    EXPECT_EQ(KESTSpaceBlockStrRead(0, nullptr, 4), -1);
    // Descriptor 1 and the buffer are valid here, so the length of zero is what gets refused.
    EXPECT_EQ(KESTSpaceBlockStrWrite(1, text, 0), -1);
    EXPECT_EQ(KESTSpaceBlockIntReadByVersion(-1, 5, &value), -1);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "space_int.cpp:%d bad parameters"));
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "space_int.cpp:%d bad paramters"));

    // A short read leaves no half number behind.
    kest::test::WriteFile("/tmp/short", std::string("\x01\x02", 2));
    int fd = open("/tmp/short", O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(KESTSpaceBlockIntReadByVersion(fd, 5, &value), -1);
    EXPECT_EQ(value, 0u);
    close(fd);
    // Two bytes of four arrived and the read itself reported no error, so only the count in the
    // message tells what went wrong.
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "space_int.cpp:%d Failed to kest-block int: ret = 2(total should be 4), errno=Success"));
}

}  // namespace
