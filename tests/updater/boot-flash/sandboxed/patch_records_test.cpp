// The patch records, the resize and the boot flash's tables.

#include <cstring>
#include <gtest/gtest.h>
#include <syslog.h>

#include "support/harness/syslog_capture.h"
#include "updt_patch.h"

using kest::test::SyslogLike;

namespace {

// An erase block of 128 KiB. These tests set up their records in memory and need no flash behind
// them.
constexpr uint32_t kBlock = 0x20000;
constexpr uint32_t kBase = 0xF4000000;

// Zeroes the whole entry first, so fields not set here have a known value. The name is cut at the
// size of its field, and one that fills the field is stored without a terminating zero.
FIS_DIR_ENTRY Entry(const char *name, uint32_t base, uint32_t size, uint32_t length)
{
    FIS_DIR_ENTRY entry;
    memset(&entry, 0, sizeof entry);
    memcpy(entry.name, name, strnlen(name, sizeof entry.name));
    entry.flash_base = base;
    entry.size = size;
    entry.data_length = length;
    return entry;
}

// The boot flash's records over partitions of these sizes (in blocks), with
// the given balances; the records marked are rewritten.
std::vector<PATCHINFO> Records(const std::vector<uint32_t> &blocks, const std::vector<int> &balance,
                               const std::vector<int> &rewrite)
{
    // Works on a copy of the boot flash's table, so names and fixed marks are the real ones and
    // the global table stays as it was for the next test.
    std::vector<PATCHINFO> records(gFlashPatchTable, gFlashPatchTable + UPDT_FLASH_PATCH_COUNT);
    // Partitions lie end to end: with sizes 2, 16 and 24 the starts are at blocks 0, 2 and 18.
    uint32_t start = kBase;
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].start = start;
        records[i].size = blocks[i] * kBlock;
        records[i].balance = balance[i];
        records[i].fneedupdate = rewrite[i];
        start += records[i].size;
    }
    records.push_back(PATCHINFO{});  // the end of the array
    return records;
}

class PatchRecords : public testing::Test {
protected:
    // Sets the globals that the planner would otherwise prepare from a device, so the functions
    // can be called on their own.
    void SetUp() override
    {
        gEraseBlockSize = kBlock;
        gPartDevice = gFlashPartDevice;
    }
};

TEST_F(PatchRecords, ResizeMovesBlocksToTheImagesThatOutgrewTheirPartitions)
{
    // The balances in the cases are set freely and need not agree with these sizes, as the resize
    // goes by the balances.
    const std::vector<uint32_t> blocks = {2, 16, 24, 4, 1, 1};
    // Changes against the record before the call, in blocks, except that balance, nmoved and
    // fneedupdate are final values.
    struct Expected {
        int startBlocks;  // shift of the start
        int sizeBlocks;   // growth of the size
        int balance;
        int nmoved;
        int fneedupdate;
    };
    // Blocks move one at a time from the record with the largest balance to the one in need, and
    // on a tie the earlier record gives. With -5, 3, 3 the kernel, the ramdisk, the kernel, the
    // ramdisk and the kernel give in turn, which ends at 0, 0, 1. A start shifts by the growth of
    // the partitions before it: 5 for the kernel, 5 - 3 = 2 for the ramdisk. A record whose start
    // or size changed must be rewritten, even if it was not marked.
    struct Case {
        const char *what;
        std::vector<int> balance;
        std::vector<int> rewrite;
        int result;
        std::vector<Expected> expected;  // RedBoot, zImage, rd.gz; the fixed ones never change
    } cases[] = {
        {"the ramdisk gives the kernel a block; the boot loader keeps its own",
         {1, -1, 3, 0, 0, 0},
         {0, 1, 0, 0, 0, 0},
         0,
         {{0, 0, 1, 0, 0}, {0, 1, 0, 1, 1}, {1, -1, 2, -1, 1}}},
        {"two blocks, one at a time",
         {0, -2, 3, 5, 0, 0},
         {0, 1, 1, 0, 0, 0},
         0,
         {{0, 0, 0, 0, 0}, {0, 2, 0, 2, 1}, {2, -2, 1, -2, 1}}},
        {"the kernel gives the ramdisk a block: the ramdisk starts earlier",
         {0, 2, -1, 0, 0, 0},
         {0, 0, 1, 0, 0, 0},
         0,
         {{0, 0, 0, 0, 0}, {0, -1, 1, -1, 1}, {-1, 1, 0, 1, 1}}},
        {"a tie between kernel and ramdisk: the earlier record gives",
         {-1, 2, 2, 0, 0, 0},
         {1, 0, 0, 0, 0, 0},
         0,
         {{0, 1, 0, 1, 1}, {1, -1, 1, -1, 1}, {0, 0, 2, 0, 0}}},
        {"the boot loader never gives, however much it has",
         {9, -1, 1, 0, 0, 0},
         {0, 1, 0, 0, 0, 0},
         0,
         {{0, 0, 9, 0, 0}, {0, 1, 0, 1, 1}, {1, -1, 0, -1, 1}}},
        {"the richer gives down to the other, then the tie goes to the earlier",
         {-5, 6, 3, 0, 0, 0},
         {1, 0, 0, 0, 0, 0},
         0,
         {{0, 5, 0, 5, 1}, {5, -4, 2, -4, 1}, {1, -1, 2, -1, 1}}},
        {"tied records give in turns, the earlier first",
         {-5, 3, 3, 0, 0, 0},
         {1, 0, 0, 0, 0, 0},
         0,
         {{0, 5, 0, 5, 1}, {5, -3, 0, -3, 1}, {2, -2, 1, -2, 1}}},
        {"a deficit of a hundred thousand blocks",
         {0, -100000, 100001, 0, 0, 0},
         {0, 1, 1, 0, 0, 0},
         0,
         {{0, 0, 0, 0, 0}, {0, 100000, 0, 100000, 1}, {100000, -100000, 1, -100000, 1}}},
        {"no partition but the boot loader has room",
         {4, -1, 0, 7, 7, 7},
         {0, 1, 0, 0, 0, 0},
         -1,
         {}},
        {"nothing to spare at all", {0, 0, -1, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, -1, {}},
    };
    for (const auto &c : cases) {
        auto records = Records(blocks, c.balance, c.rewrite);
        const auto before = records;
        // The count leaves out the closing record that Records() adds.
        ASSERT_EQ(ErrUPDTAdjustPartitionSize(records.data(), UPDT_FLASH_PATCH_COUNT), c.result)
            << c.what;
        // After a failure just the result and the log are checked, not what the records hold.
        if (c.result != 0) {
            EXPECT_TRUE(SyslogLike(LOG_ERR, "ErrUPDTAdjustPartitionSize(%d): negative balance"));
            continue;
        }
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const Expected &e = c.expected[i];
            SCOPED_TRACE(std::string(c.what) + ", record " + records[i].part);
            // The sum is unsigned and wraps at 32 bits. A shift of -1 thus subtracts one block,
            // and the case of a hundred thousand blocks, far beyond 4 GiB, still compares
            // correctly.
            EXPECT_EQ(records[i].start, before[i].start + e.startBlocks * kBlock);
            EXPECT_EQ(records[i].size, before[i].size + e.sizeBlocks * kBlock);
            EXPECT_EQ(records[i].balance, e.balance);
            EXPECT_EQ(records[i].nmoved, e.nmoved);
            EXPECT_EQ(records[i].fneedupdate, e.fneedupdate);
        }
        // The growth and the shrinking cancel out, so the partitions behind the ramdisk stay where
        // they are. Their records must not change in any byte, not even where they have blocks to
        // spare.
        for (size_t i = 3; i < UPDT_FLASH_PATCH_COUNT; ++i) {
            EXPECT_EQ(memcmp(&records[i], &before[i], sizeof(PATCHINFO)), 0)
                << c.what << ": fixed " << records[i].part;
        }
    }
}

TEST_F(PatchRecords, RecordsFromTheDirectoryCountWholeBlocks)
{
    // Image lengths are rounded up to whole blocks and taken from the partition's 16. One block
    // and one byte need two and leave 14, an empty image leaves all 16, and one byte over the
    // partition gives -1, so the balance has to be signed.
    struct Case {
        uint32_t length;
        int balance;
    } cases[] = {{0, 16},          {1, 15},          {kBlock, 15},
                 {kBlock + 1, 14}, {16 * kBlock, 0}, {16 * kBlock + 1, -1}};
    for (const auto &c : cases) {
        PATCHINFO record = gFlashPatchTable[1];
        // Stale values from an earlier run, which the call has to reset to 0.
        record.fneedupdate = 1;
        record.nmoved = 3;
        FIS_DIR_ENTRY entry = Entry("zImage", kBase + 2 * kBlock, 16 * kBlock, c.length);
        ASSERT_EQ(UPDTInitPatchRecord(&record, &entry), 0);
        EXPECT_EQ(record.balance, c.balance) << c.length;
        EXPECT_EQ(record.start, kBase + 2 * kBlock);
        EXPECT_EQ(record.size, 16 * kBlock);
        EXPECT_EQ(record.datalen, c.length);
        EXPECT_EQ(record.fneedupdate, 0);
        EXPECT_EQ(record.nmoved, 0);
    }
}

TEST_F(PatchRecords, NegativeBalanceLooksAtTheFirstCountRecords)
{
    // The one negative balance is at index 4: a count of 6 reaches it, a count of 4 stops just
    // before it, and a count of 0 looks at nothing.
    auto records = Records({2, 16, 24, 4, 1, 1}, {0, 0, 0, 0, -1, 0}, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(UPDTHasNegativeBalance(records.data(), 6), 1);
    EXPECT_EQ(UPDTHasNegativeBalance(records.data(), 4), 0);
    EXPECT_EQ(UPDTHasNegativeBalance(records.data(), 0), 0);
}

TEST_F(PatchRecords, FixedPartitionsAndDevicesAreFoundWhateverTheCase)
{
    // The two lookups are independent: KestCfg counts as fixed but has no device in this table.
    // RedBoot.msys is the name of an image, not of a partition, so neither lookup knows it.
    struct Case {
        const char *name;
        int fixed;
        const char *device;
    } cases[] = {
        {"RedBoot", 0, "/dev/mtd0"},
        {"zimage", 0, "/dev/mtd1"},
        {"RD.GZ", 0, "/dev/mtd2"},
        {"vendor", 1, "/dev/mtd3"},
        {"redboot config", 1, "/dev/mtd4"},
        {"FIS directory", 1, "/dev/mtd5"},
        {"KestCfg", 1, nullptr},
        {"RedBoot.msys", 0, nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UPDTIsFixedPartition(c.name), c.fixed) << c.name;
        const char *device = SzUPDTGetDeviceByName(c.name);
        // EXPECT_STREQ takes two null pointers as equal, so the rows without a device need no
        // branch of their own.
        EXPECT_STREQ(device, c.device) << c.name;
    }
    EXPECT_TRUE(SyslogLike(LOG_ERR, "SzUPDTGetDeviceByName(%d): unknown partition name [KestCfg]"));
    // A null name is simply not fixed, while the device lookup returns null and logs a parameter
    // error.
    EXPECT_EQ(UPDTIsFixedPartition(nullptr), 0);
    EXPECT_EQ(SzUPDTGetDeviceByName(nullptr), nullptr);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "SzUPDTGetDeviceByName(%d): parameter error"));
}

TEST_F(PatchRecords, DirectoryNamesMatchTheFirstEntryWhateverTheCase)
{
    // Two entries differ just in case, so "zimage" fits both and the lower index, 1, must win. The
    // last name has 16 characters, the longest used here.
    FIS_DIR_ENTRY fis[] = {
        Entry("RedBoot", kBase, kBlock, 1),
        Entry("zImage", kBase + kBlock, kBlock, 2),
        Entry("ZIMAGE", kBase + 2 * kBlock, kBlock, 3),
        Entry("sixteen chars ab", kBase + 3 * kBlock, kBlock, 4),
    };
    // Names match in full, not by their beginning: 15 of the 16 characters find nothing, and
    // "RedBoot Config" does not match the entry RedBoot.
    struct Case {
        const char *name;
        int index;
    } cases[] = {
        {"RedBoot", 0},          {"zimage", 1},          {"sixteen chars ab", 3},
        {"sixteen chars a", -1}, {"RedBoot Config", -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GetIdxByName(c.name, fis, 4), c.index) << c.name;
    }
    // The name is at index 3, outside a count of 3, so the search must stop before it although the
    // array goes on.
    EXPECT_EQ(GetIdxByName("sixteen chars ab", fis, 3), -1) << "only count entries";
    EXPECT_TRUE(SyslogLike(LOG_ERR, "GetIdxByName(%d): unknown partition name [RedBoot Config]"));
    // A null name and a null directory both give -1, the same result as an unknown name. Just the
    // log tells them apart.
    EXPECT_EQ(GetIdxByName(nullptr, fis, 4), -1);
    EXPECT_EQ(GetIdxByName("RedBoot", nullptr, 4), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "GetIdxByName(%d): parameter error"));
}

}  // namespace
