/*
 * Checks how RCPartitionConfigs turns one line of the partitioning tool's listing into a start,
 * size and type, and what it does when it cannot. The fixture gives the tool a fixed set of disks
 * before each test. The tests then compare both the values returned and the commands recorded by
 * StandInCalls, so a bad argument must be turned away before a command runs, not just give the
 * right answer.
 */
#include <gtest/gtest.h>
#include <string>

#include "kest_partition.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_sfdisk.h"

using kest::test::StandInCalls;

namespace {

constexpr uint64_t kNone = ~0ull;

class PartitionConfigs : public testing::Test {
protected:
    void SetUp() override
    {
        // Rows hold number, start, size and type. The values for sdb lie above 32 bits, so a start
        // or size cut to 32 bits would come back as 0.
        kest::test::InstallSfdiskStandIn({
            {"hda", {{1, 256, 4980480, 0x83}, {3, 4980736, 3906560, 0xfd}}},
            {"sdb", {{5, 1ull << 40, 1ull << 33, 0x8e}}},
        });
    }
};

TEST_F(PartitionConfigs, ReadsStartSizeAndTypeFromTheListing)
{
    // Size stands before start here, the reverse of the fixture's rows, because size is what the
    // call returns.
    struct Case {
        int number;
        const char *disk;
        uint64_t size;
        uint64_t start;
        uint32_t type;
    } cases[] = {
        {3, "/dev/hda", 3906560, 4980736, 0xfd},
        {3, "hda", 3906560, 4980736, 0xfd},
        {1, "hda", 4980480, 256, 0x83},
        {5, "sdb", 1ull << 33, 1ull << 40, 0x8e},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.disk) + " " + std::to_string(c.number));
        uint64_t start = 0;
        uint32_t type = 0;
        ASSERT_EQ(RCPartitionConfigs(c.number, c.disk, &start, &type), c.size);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(type, c.type);
    }
    // One listing per query, and both spellings of the disk must give the same command.
    auto calls = StandInCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "/sbin/sfdisk -l -uS -N3 /dev/hda");
    EXPECT_EQ(calls[1], "/sbin/sfdisk -l -uS -N3 /dev/hda");
}

TEST_F(PartitionConfigs, MissingOrUnreadablePartitionsGiveAllOnesAndWriteNothing)
{
    // In turn: no type column, nothing after the type, a start that is not a number, and an empty
    // line.
    kest::test::SetSfdiskListingLine("hda", 4, "/dev/hda4   9000000   1000");
    kest::test::SetSfdiskListingLine("hda", 5, "/dev/hda5   9000000   1000   fd");
    kest::test::SetSfdiskListingLine("hda", 6, "/dev/hda6   x9000000   1000   fd  Linux");
    kest::test::SetSfdiskListingLine("hda", 7, "");
    struct Case {
        int number;
        const char *disk;
        size_t calls;  // listings the tool was asked for
    } cases[] = {
        {0, "hda", 0}, {-1, "hda", 0}, {1, nullptr, 0}, {2, "hda", 1}, {4, "hda", 1},
        {5, "hda", 1}, {6, "hda", 1},  {7, "hda", 1},   {1, "sdz", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " " + (c.disk ? c.disk : "(null)"));
        size_t before = StandInCalls().size();
        // 77 occurs in no listing, so a changed output shows up even if the call returns all ones.
        uint64_t start = 77;
        uint32_t type = 77;
        EXPECT_EQ(RCPartitionConfigs(c.number, c.disk, &start, &type), kNone);
        EXPECT_EQ(start, 77u);
        EXPECT_EQ(type, 77u);
        EXPECT_EQ(StandInCalls().size() - before, c.calls);
    }
}

TEST_F(PartitionConfigs, HostileDiskNamesRunNothing)
{
    const std::string names[] = {
        "hda; touch /tmp/owned",
        "$(touch /tmp/owned)",
        "`touch /tmp/owned`",
        "hda|touch /tmp/owned",
        "../hda",
        "/dev/../hda",
        "hda a",
        "",
        "/dev/",
        std::string(40, 'a'),
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        uint64_t start = 77;
        // Cleared each time so that the error seen comes from this name and not the one before.
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(RCPartitionConfigs(3, name.c_str(), &start, nullptr), kNone);
        EXPECT_EQ(start, 77u);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_TRUE(StandInCalls().empty());
    EXPECT_FALSE(kest::test::Exists("/tmp/owned"));
}

TEST_F(PartitionConfigs, TheLongestNameThatFitsTheCommandIsListed)
{
    // "/sbin/sfdisk -l -uS -N3 /dev/" and " 2>/dev/null" leave 22 characters.
    std::string disk(22, 'd');
    kest::test::InstallSfdiskStandIn({{disk, {{3, 10, 20, 0x83}}}});
    uint64_t start = 0;
    EXPECT_EQ(RCPartitionConfigs(3, disk.c_str(), &start, nullptr), 20u);
    EXPECT_EQ(start, 10u);
    EXPECT_EQ(RCPartitionConfigs(3, (disk + "d").c_str(), &start, nullptr), kNone);
}

}  // namespace
