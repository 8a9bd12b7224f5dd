// The partitioning tool's stand-in refuses what the appliance's tool would,
// so that a wrong line fails the test that makes it.

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "partition_fixture.h"
#include "sandbox/run_program.h"

using namespace kest::test;

namespace {

// Splits at white space without any quoting, so no argument can contain a space. Returns the
// program's exit status; its output goes to /tmp/sfdisk.out, where the listing test reads it.
int Sfdisk(const std::string &arguments)
{
    std::vector<std::string> argv = {"/sbin/sfdisk"};
    std::istringstream words(arguments);
    for (std::string word; words >> word;) {
        argv.push_back(word);
    }
    return kest::sandbox::RunProgram(argv, "/tmp/sfdisk.out");
}

TEST(SfdiskStandIn, RefusesPartitionsThatDoNotFitAndLeavesTheTable)
{
    // Partition 3 is extended and covers 9437184 up to 13437184; the logical partition 5 covers
    // 9453280 up to 10453280. The starts below are chosen against these ranges.
    const Partitions table =
        With(kRaidSystem7, {{3, 9437184, 4000000, 0x0f}, {5, 9453280, 1000000, 0x83}});
    // Each line breaks one rule. The disk has 33554432 sectors, so 30000000 + 4000000 runs past
    // its end; 13437000 + 1000 passes the end of the extended partition by 816; and 11000000 is
    // free, but number 7 cannot come before 6.
    struct Case {
        const char *name;
        const char *arguments;
    } cases[] = {
        {"past the end of the disk", "-N4 -uS -o30000000 -z4000000 -t83 /dev/sdb"},
        {"over partition 2", "-N4 -uS -o9000000 -z100 -t83 /dev/sdb"},
        {"a logical one outside the extended one", "-N6 -uS -o13437000 -z1000 -t83 /dev/sdb"},
        {"a logical one over another", "-N6 -uS -o10000000 -z1000 -t83 /dev/sdb"},
        {"a logical one out of order", "-N7 -uS -o11000000 -z1000 -t83 /dev/sdb"},
        {"a second extended one", "-N4 -E -uS -o20000000 -z1000 -tf /dev/sdb"},
        {"an extended one without -E", "-N4 -uS -o20000000 -z1000 -t5 /dev/sdb"},
        {"-E for a Linux partition", "-N4 -E -uS -o20000000 -z1000 -t83 /dev/sdb"},
        {"no start", "-N4 -uS -z1000 -t83 /dev/sdb"},
        {"no type", "-N4 -uS -o20000000 -z1000 /dev/sdb"},
        {"partition 0", "-N0 -uS -j0 -z1000 -t83 /dev/sdb"},
        {"an unknown option", "-N4 -uS -o20000000 -z1000 -t83 -Y /dev/sdb"},
        {"a bad number", "-N4 -uS -o2e6 -z1000 -t83 /dev/sdb"},
        {"no disk", "-N4 -uS -o20000000 -z1000 -t83"},
        {"a missing disk", "-N4 -uS -o20000000 -z1000 -t83 /dev/sdz"},
    };
    InstallSfdiskStandIn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeDisk("sdb", 16 * kGiB, table);
        EXPECT_EQ(Sfdisk(c.arguments), 1);
        EXPECT_EQ(ReadMsdosTable("/dev/sdb").partitions, table);
    }
    // 4 TiB is 8589934592 sectors, so the start fits the disk and only the 32-bit field of the
    // table rules it out.
    MakeDisk("sdb", 4 * kTiB, table);
    EXPECT_EQ(Sfdisk("-N4 -uS -o4294967296 -z1000 -t83 /dev/sdb"), 1);  // past 32 bits
    EXPECT_EQ(ReadMsdosTable("/dev/sdb").partitions, table);
    MakeDisk("sdc", kGiB);
    EXPECT_EQ(Sfdisk("-N1 -uS -j2048 -z1000 -t83 /dev/sdc"), 1);  // no table
    EXPECT_EQ(ReadMsdosTable("/dev/sdc").signature, false);
}

// Builds a table step by step with gaps (-j) and sizes of -1, which take the space that is left,
// then checks the sectors that result.
TEST(SfdiskStandIn, ListsWhatTheDiskHolds)
{
    InstallSfdiskStandIn();
    MakeDisk("sdb", 16 * kGiB);
    ASSERT_EQ(Sfdisk("-M1 /dev/sdb"), 0);
    ASSERT_EQ(Sfdisk("-N1 -uS -j256 -z4980480 -tfd /dev/sdb"), 0);
    ASSERT_EQ(Sfdisk("-N3 -E -uS -j0 -z-1 -tf /dev/sdb"), 0);
    ASSERT_EQ(Sfdisk("-N5 -uS -j16096 -z1000 -t83 /dev/sdb"), 0);
    ASSERT_EQ(Sfdisk("-N6 -uS -j16096 -z-1 -t82 /dev/sdb"), 0);
    ASSERT_EQ(Sfdisk("-l -uS /dev/sdb"), 0);
    // Partition 3 follows partition 1 at 256 + 4980480 = 4980736 and takes the remaining 28573696
    // sectors. A logical partition's gap counts from the extended start or the logical one before:
    // 4980736 + 16096 = 4996832, then 4996832 + 1000 + 16096 = 5013928.
    EXPECT_EQ(ReadFile("/tmp/sfdisk.out"),
              "/dev/sdb1          256      4980480  fd  Linux\n"
              "/dev/sdb3      4980736     28573696  f  Linux\n"
              "/dev/sdb5      4996832         1000  83  Linux\n"
              "/dev/sdb6      5013928     28540504  82  Linux\n");
    // Partition 5 goes, 6 moves up; the extended one takes the rest along.
    ASSERT_EQ(Sfdisk("-N5 -q -f --no-reread -o0 -z0 -t0 -F -D /dev/sdb"), 0);
    EXPECT_EQ(ReadMsdosTable("/dev/sdb").partitions, (Partitions{{1, 256, 4980480, 0xfd},
                                                                 {3, 4980736, 28573696, 0x0f},
                                                                 {5, 5013928, 28540504, 0x82}}));
    ASSERT_EQ(Sfdisk("--fast-delete 3:3 /dev/sdb"), 0);
    EXPECT_EQ(ReadMsdosTable("/dev/sdb").partitions, (Partitions{{1, 256, 4980480, 0xfd}}));
    // Partition 5 went with the extended one, and listing a partition that is not there exits with
    // 1.
    EXPECT_EQ(Sfdisk("-l -uS -N5 /dev/sdb"), 1);
}

}  // namespace
