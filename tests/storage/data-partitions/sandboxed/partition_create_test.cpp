// Writing partition tables with the partitioning tool: the signature,
// clean-ups, one partition, the system and data partitions by the layout,
// the extended and logical data partitions.

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "kest_partition.h"
#include "kest_partition_create.h"
#include "disks/partitions/sandboxed/partition_fixture.h"
#include "qlib_err.h"
#include "support/stand-ins/ha_library.h"
#include "support/devices/sys_tree.h"
#include "support/harness/syslog_capture.h"

using namespace kest::test;
using Lines = std::vector<std::string>;

namespace {

using Extent = std::pair<uint64_t, uint64_t>;

// The partition's start and size as the tool lists them, or zeros.
Extent Listed(const char *disk, int number)
{
    // Takes the bare disk name, without "/dev/". The call returns the size and hands back the
    // start through the pointer; a size of all ones marks a partition it could not list.
    uint64_t start = 0;
    uint64_t size = RCPartitionConfigs(number, disk, &start, nullptr);
    return size == ~0ull ? Extent{0, 0} : Extent{start, size};
}

// High availability runs, and its library reserves these sizes by kind.
void HaReserves(const std::map<int, uint64_t> &sizes)
{
    // The map's key is the kind the code asks for: 3 for the data partition of
    // KESTPartitionCreate, 2 for a logical partition. A kind left out of the map means no reserved
    // size. A later call replaces the sizes.
    WriteFile("/tmp/.ha.running", "");
    HaLibrary library;
    library.partitionSizes = sizes;
    InstallHaLibrary(library);
}

// md0 made of partition 1 of each disk.
void SystemArrayOf(const std::vector<std::string> &disks)
{
    // The directory name carries the member partition, so "sda" becomes dev-sda1. This is what
    // marks a disk as one of the system's.
    for (const std::string &disk : disks) {
        SysDirMake("/sys/block/md0/md/dev-" + disk + "1");
    }
}

TEST(PartitionCreate, SystemThenDataPartitionsOfTheSystemDisksLayout)
{
    // No version is passed in this test, so the layout has to come from sda, the member of md0
    // that already carries layout 7. The blank sdb must end up with the same one.
    SetUpModel({});
    MakeDisk("sda", 16 * kGiB, kRaidSystem7);
    SystemArrayOf({"sda"});
    MakeDisk("sdb", 16 * kGiB);

    // The system call writes the signature and partitions 1 and 2; the data call adds only
    // partition 3. It needs the first two in place, since its start is given as a gap after them.
    ASSERT_EQ(KESTPartitionCreate("/dev/sdb", KEST_PARTITION_CREATE_SYSTEM, nullptr), 0);
    ASSERT_EQ(KESTPartitionCreate("/dev/sdb", KEST_PARTITION_CREATE_DATA, nullptr), 0);
    EXPECT_EQ(SfdiskChanges(), (Lines{
                                   "-M1 /dev/sdb",
                                   "-N1 -uS -q -f -j256 -z4980480 -tfd -F /dev/sdb",
                                   "-N2 -uS -q -f -j0 -z4194304 -tfd -F /dev/sdb",
                                   "-N3 -uS -q -f -j262144 -z-1 -tfd -F /dev/sdb",
                               }));
    // The start is 256 + 4980480 + 4194304 + 262144 = 9437184. A size of -1 takes the rest of the
    // 33554432 sectors, which is 24117248.
    EXPECT_EQ(Listed("sdb", 3), Extent(9437184, 24117248));
    int version = 0;
    EXPECT_EQ(KESTPartitionCheckLayout("sdb", 1, &version), 1);
    EXPECT_EQ(version, 7);
    int type = 0;
    ASSERT_EQ(KESTPartitionTableTypeGet("/dev/sdb", &type), 0);
    EXPECT_EQ(type, KEST_PARTITION_TABLE_MSDOS);
}

TEST(PartitionCreate, ByTheGivenVersionAndTheModelsTypes)
{
    // The version picks the offsets and sizes, the model picks the types: fd throughout on a RAID
    // model, otherwise 83, 82 and 83. Built-in storage also has sizes of its own, so its data
    // starts at 256 + 2097152 + 3145728 + 262144 = 5505280.
    struct Case {
        const char *name;
        Model model;
        int version;
        Lines lines;
        Partitions made;
    } cases[] = {
        {"7 on a RAID model",
         {true},
         7,
         {"-M1 /dev/sdb", "-N1 -uS -q -f -j256 -z4980480 -tfd -F /dev/sdb",
          "-N2 -uS -q -f -j0 -z4194304 -tfd -F /dev/sdb",
          "-N3 -uS -q -f -j262144 -z-1 -tfd -F /dev/sdb"},
         With(kRaidSystem7, {{3, 9437184, 24117248, 0xfd}})},
        {"0 stands for 7",
         {false},
         0,
         {"-M1 /dev/sdb", "-N1 -uS -q -f -j256 -z4980480 -t83 -F /dev/sdb",
          "-N2 -uS -q -f -j0 -z4194304 -t82 -F /dev/sdb",
          "-N3 -uS -q -f -j262144 -z-1 -t83 -F /dev/sdb"},
         With(kPlainSystem7, {{3, 9437184, 24117248, 0x83}})},
        {"6 on a RAID model",
         {true},
         6,
         {"-M1 /dev/sdb", "-N1 -uS -q -f -j63 -z4980087 -tfd -F /dev/sdb",
          "-N2 -uS -q -f -j0 -z4192965 -tfd -F /dev/sdb",
          "-N3 -uS -q -f -j257040 -z-1 -tfd -F /dev/sdb"},
         {{1, 63, 4980087, 0xfd}, {2, 4980150, 4192965, 0xfd}, {3, 9430155, 24124277, 0xfd}}},
        {"built-in storage",
         {false, true},
         7,
         {"-M1 /dev/sdb", "-N1 -uS -q -f -j256 -z2097152 -t83 -F /dev/sdb",
          "-N2 -uS -q -f -j0 -z3145728 -t82 -F /dev/sdb",
          "-N3 -uS -q -f -j262144 -z-1 -t83 -F /dev/sdb"},
         {{1, 256, 2097152, 0x83}, {2, 2097408, 3145728, 0x82}, {3, 5505280, 28049152, 0x83}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each model in a process of its own: the RAID answer is asked once.
        pid_t child = fork();
        // The child only makes the partitions and reports through its exit status, because a
        // failed expectation there would not reach the parent's results. _exit skips the test
        // program's exit handlers and buffered output, which belong to the parent.
        if (child == 0) {
            SetUpModel(c.model);
            MakeDisk("sdb", 16 * kGiB);
            bool made =
                KESTPartitionCreate("/dev/sdb", KEST_PARTITION_CREATE_SYSTEM, &c.version) == 0 &&
                KESTPartitionCreate("/dev/sdb", KEST_PARTITION_CREATE_DATA, &c.version) == 0;
            _exit(made ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Zero holds only for a child that ended normally with both calls successful; a child
        // killed by a signal gives another value.
        EXPECT_EQ(status, 0);
        // The recorded calls and the disk are files, so what the child did can be read here.
        EXPECT_EQ(SfdiskChanges(), c.lines);
        EXPECT_EQ(ReadMsdosTable("/dev/sdb").partitions, c.made);
        // The record outlives the child, so it is removed or the next case would see these lines
        // before its own.
        unlink("/.sandbox/calls");
    }
}

TEST(PartitionCreate, HighAvailabilityReservesTheDataPartitionsSize)
{
    SetUpModel({});
    // The disk has 4294967296 sectors, and the reserved 3000000000 is more than a signed 32-bit
    // number holds, so the size must pass through to the tool's option unharmed.
    MakeDisk("sdb", 2 * kTiB, kRaidSystem7);
    HaReserves({{3, 3000000000}});
    const int version = 7;
    ASSERT_EQ(KESTPartitionCreate("/dev/sdb", KEST_PARTITION_CREATE_DATA, &version), 0);
    EXPECT_EQ(SfdiskChanges(), (Lines{"-N3 -uS -q -f -j262144 -z3000000000 -tfd -F /dev/sdb"}));
    EXPECT_EQ(Listed("sdb", 3), Extent(9437184, 3000000000));
    // One load, one question and one unload: only partition 3 is made here, so only kind 3 is
    // asked for.
    EXPECT_EQ(HaLibraryEvents(),
              (Lines{"load", "HAEnvPathInit", "KESTHAGetPartitionSize /dev/sdb 3", "unload"}));

    // No size from the library: the rest of the disk.
    HaReserves({{2, 5000}});
    ASSERT_EQ(KESTPartitionCreate("/dev/sdb", KEST_PARTITION_CREATE_DATA, &version), 0);
    // The record still begins with the first call's line, so only the last line is compared.
    EXPECT_EQ(SfdiskChanges().back(), "-N3 -uS -q -f -j262144 -z-1 -tfd -F /dev/sdb");
}

TEST(PartitionCreate, WhatSelectsThePartitions)
{
    SetUpModel({});
    MakeDisk("sdb", 16 * kGiB, kRaidSystem7);
    const int version = 7;
    // Values that select nothing count as success and run no tool at all; they are not reported as
    // bad parameters.
    EXPECT_EQ(KESTPartitionCreate("/dev/sdb", 0, &version), 0);
    EXPECT_EQ(KESTPartitionCreate("/dev/sdb", 4, &version), 0);
    EXPECT_TRUE(StandInCalls().empty());
    // Gives the data partition's line alone, so 3 does not mean system and data together.
    EXPECT_EQ(KESTPartitionCreate("/dev/sdb", 3, &version), 0);
    EXPECT_EQ(SfdiskChanges(), (Lines{"-N3 -uS -q -f -j262144 -z-1 -tfd -F /dev/sdb"}));
}

TEST(PartitionCreate, StopsAtTheFirstFailedLine)
{
    struct Case {
        // Names the option whose first call fails. The lines expected end with that very call,
        // which shows that nothing runs after it. The logged text is compared as written,
        // including the double space after -N3 that the recorded arguments do not have.
        const char *failing;
        int what;
        Lines lines;
        const char *log;
    } cases[] = {
        {"-M1",
         KEST_PARTITION_CREATE_SYSTEM,
         {"-M1 /dev/sdb"},
         "partition_create.cpp:%d Failed to partition disk /dev/sdb, err=255"},
        {"-N1",
         KEST_PARTITION_CREATE_SYSTEM,
         {"-M1 /dev/sdb", "-N1 -uS -q -f -j256 -z4980480 -tfd -F /dev/sdb"},
         "partition_create.cpp:%d Failed to partition disk /dev/sdb, err=1"},
        {"-N2",
         KEST_PARTITION_CREATE_SYSTEM,
         {"-M1 /dev/sdb", "-N1 -uS -q -f -j256 -z4980480 -tfd -F /dev/sdb",
          "-N2 -uS -q -f -j0 -z4194304 -tfd -F /dev/sdb"},
         "partition_create.cpp:%d Failed to [/sbin/sfdisk -N2 -uS -q -f -j0 -z4194304 -tfd -F "
         "/dev/sdb > /dev/null 2>&1], err=1"},
        {"-N3",
         KEST_PARTITION_CREATE_DATA,
         {"-N3 -uS -q -f -j262144 -z-1 -tfd -F /dev/sdb"},
         "partition_create.cpp:%d Failed to [/sbin/sfdisk -N3  -uS -q -f -j262144 -z-1 -tfd -F "
         "/dev/sdb >/dev/null 2>&1], err=1"},
    };
    SetUpModel({});
    const int version = 7;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        // Disk, call record and planned failures are all renewed for each case; a failure left
        // over from an earlier one would stop the run too soon.
        MakeDisk("sdb", 16 * kGiB, kRaidSystem7);
        unlink("/.sandbox/calls");
        unlink("/.sandbox/sfdisk-failures");
        FailSfdiskCall(c.failing, 1);
        // Cleared first, so that the check after the call proves this call set an error code.
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTPartitionCreate("/dev/sdb", c.what, &version), -1);
        EXPECT_NE(QLIBCErrGet(), QLIB_ERR_NONE);
        EXPECT_EQ(SfdiskChanges(), c.lines);
        EXPECT_TRUE(SyslogLike(LOG_ERR, c.log));
    }
}

TEST(PartitionCreate, AVersionWithoutARowRunsNothing)
{
    SetUpModel({});
    MakeDisk("sdb", 16 * kGiB);
    // None of these has a layout row. Zero is not among them because it stands for 7.
    for (int version : {4, 3, 8}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(KESTPartitionCreate("/dev/sdb", KEST_PARTITION_CREATE_SYSTEM, &version), -1);
        EXPECT_TRUE(SyslogLike(LOG_ERR,
                               "partition_create.cpp:%d Failed to get partition layout: "
                               "version=" +
                                   std::to_string(version)));
    }
    // The layout is looked up before the signature is written, so even -M1 does not run and the
    // disk stays as it was.
    EXPECT_TRUE(SfdiskChanges().empty());
}

// Every writer refuses a disk that is not "/dev/" and letters before
// running anything.
TEST(PartitionWriters, ADiskThatIsNotADeviceNameRunsNothing)
{
    SetUpModel({});
    MakeDisk("sdb", 16 * kGiB, kRaidSystem7);
    const int version = 7;
    // Number, type, start and size, in that order. The values are valid, so a refusal can only
    // come from the disk's name.
    const PARTITION_EXEC_SPEC wanted = {3, 0x83, 0, 0};
    // Wraps calls with different parameters in one shape, so that each writer meets each name. The
    // captured version and wanted live as long as this array.
    const std::function<int(const char *)> writers[] = {
        [](const char *disk) { return KESTPartitionTableAdd(disk); },
        [](const char *disk) { return KESTPartitionClean(disk, KEST_PARTITION_CLEAN_ALL); },
        [&](const char *disk) {
            return KESTPartitionExec(KEST_PARTITION_EXEC_CREATE, disk, &wanted);
        },
        [&](const char *disk) {
            return KESTPartitionCreate(disk, KEST_PARTITION_CREATE_DATA, &version);
        },
        [&](const char *disk) { return KESTPartitionLogicalCreate(disk, &version, 5, 0, 0x83); },
    };
    // The tool's command lines carry shell redirections, so a name with a semicolon, a space or $(
    // ) could change what is run. A partition such as /dev/sdb3, a path with dots and a bare name
    // do not fit the form either.
    const char *const disks[] = {
        nullptr,
        "sdb",
        "/dev/",
        "/dev/sdb3",
        "/dev/sdb;touch /tmp/owned",
        "/dev/sdb $(touch /tmp/owned)",
        "/dev/../sdb",
        "/dev/sd-b",
        "/tmp/sdb",
        "/dev/sdb /dev/sdc",
    };
    for (size_t w = 0; w < std::size(writers); ++w) {
        for (const char *disk : disks) {
            // A null name needs its own text, since adding a null pointer to a string is
            // undefined.
            SCOPED_TRACE(std::to_string(w) + " " + (disk ? disk : "(null)"));
            QLIBCErrSetCode(QLIB_ERR_NONE);
            EXPECT_EQ(writers[w](disk), -1);
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        }
    }
    // Checked after all the combinations: no tool was started, no command inside a name ran, and
    // the table still holds its partitions.
    EXPECT_TRUE(StandInCalls().empty());
    EXPECT_FALSE(Exists("/tmp/owned"));
    EXPECT_EQ(ReadMsdosTable("/dev/sdb").partitions, kRaidSystem7);
}

TEST(PartitionTableAdd, WritesTheSignatureAndKeepsATable)
{
    SetUpModel({});
    MakeDisk("sdb", 16 * kGiB);
    ASSERT_EQ(KESTPartitionTableAdd("/dev/sdb"), 0);
    EXPECT_EQ(ReadMsdosTable("/dev/sdb").signature, true);
    // This disk already has partitions. Writing the signature must leave them as they were, which
    // lets callers run it on a disk in use.
    MakeDisk("sdc", 16 * kGiB, kRaidSystem7);
    ASSERT_EQ(KESTPartitionTableAdd("/dev/sdc"), 0);
    EXPECT_EQ(ReadMsdosTable("/dev/sdc").partitions, kRaidSystem7);
    EXPECT_EQ(SfdiskChanges(), (Lines{"-M1 /dev/sdb", "-M1 /dev/sdc"}));

    // Two -M1 calls were made above, so the third is the next one.
    FailSfdiskCall("-M1", 3);
    EXPECT_EQ(KESTPartitionTableAdd("/dev/sdb"), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "partition_table_add.cpp:%d Failed to add ms-dos signature to "
                           "/dev/sdb, err=1"));
    // The name has the right form but no such disk was made, so the call gets past the name check
    // and still fails.
    EXPECT_EQ(KESTPartitionTableAdd("/dev/sdz"), -1);
}

TEST(PartitionClean, RemovesByModeThenWritesTheSignature)
{
    const Partitions full = With(kRaidSystem7, {{3, 9437184, 24117248, 0xfd}});
    struct Case {
        // Each mode maps to one range: 1:2 for system, 3:128 for data, -1 for all. Modes 0 and 4
        // remove nothing, yet the signature is still written and the call succeeds.
        int mode;
        Lines lines;
        Partitions left;
    } cases[] = {
        {KEST_PARTITION_CLEAN_SYSTEM,
         {"--fast-delete 1:2 /dev/sdb", "-M1 /dev/sdb"},
         {{3, 9437184, 24117248, 0xfd}}},
        {KEST_PARTITION_CLEAN_DATA, {"--fast-delete 3:128 /dev/sdb", "-M1 /dev/sdb"}, kRaidSystem7},
        {KEST_PARTITION_CLEAN_ALL, {"--fast-delete -1 /dev/sdb", "-M1 /dev/sdb"}, {}},
        {4, {"-M1 /dev/sdb"}, full},
        {0, {"-M1 /dev/sdb"}, full},
    };
    SetUpModel({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // The previous case removed partitions, so each one starts from the full table again.
        MakeDisk("sdb", 16 * kGiB, full);
        unlink("/.sandbox/calls");
        EXPECT_EQ(KESTPartitionClean("/dev/sdb", c.mode), 0);
        EXPECT_EQ(SfdiskChanges(), c.lines);
        EXPECT_EQ(ReadMsdosTable("/dev/sdb").partitions, c.left);
    }
}

TEST(PartitionClean, AFailedLineIsOnlyLogged)
{
    SetUpModel({});
    MakeDisk("sdb", 16 * kGiB, kRaidSystem7);
    FailSfdiskCall("--fast-delete", 1);
    FailSfdiskCall("-M1", 1);
    // Returns 0 although both lines failed, and the signature is tried even after the failed
    // removal. A caller that must know whether partitions are gone has to look at the table.
    EXPECT_EQ(KESTPartitionClean("/dev/sdb", KEST_PARTITION_CLEAN_ALL), 0);
    EXPECT_EQ(SfdiskChanges(), (Lines{"--fast-delete -1 /dev/sdb", "-M1 /dev/sdb"}));
    EXPECT_TRUE(SyslogLike(LOG_DEBUG,
                           "partition_clean.cpp:%d Failed to do '/sbin/sfdisk "
                           "--fast-delete -1 /dev/sdb > /dev/null 2>&1'"));
    EXPECT_EQ(ReadMsdosTable("/dev/sdb").partitions, kRaidSystem7);
}

TEST(PartitionExec, MakesAndRemovesOnePartitionWithTheToolsOutputKept)
{
    SetUpModel({});
    MakeDisk("sdb", 16 * kGiB);
    // The start goes to -j and the size to -z. In the second spec a size of 0 becomes -z-1, the
    // rest of the disk: it starts at 2048 + 1000000 = 1002048 and gets 33554432 - 1002048 =
    // 32552384.
    const PARTITION_EXEC_SPEC first = {1, 0x83, 2048, 1000000};
    const PARTITION_EXEC_SPEC second = {2, 0x8e, 0, 0};
    ASSERT_EQ(KESTPartitionExec(KEST_PARTITION_EXEC_CREATE, "/dev/sdb", &first), 0);
    ASSERT_EQ(KESTPartitionExec(KEST_PARTITION_EXEC_CREATE, "/dev/sdb", &second), 0);
    // Only the second partition's line is there: each creation starts the output file afresh.
    // Deletion writes to another file, partition_create.sdb.
    EXPECT_EQ(ReadFile("/tmp/partition.sdb"), "/dev/sdb2: start 1002048, size 32552384, type 8e\n");
    // Removal goes by the number alone; the spec's start, size and type are replaced by zeros in
    // the tool's line.
    ASSERT_EQ(KESTPartitionExec(KEST_PARTITION_EXEC_DELETE, "/dev/sdb", &first), 0);
    EXPECT_TRUE(Exists("/tmp/partition_create.sdb"));
    // The signature is written before partition 1 only. Writing partition 2 relies on the table
    // being there already.
    EXPECT_EQ(SfdiskChanges(), (Lines{
                                   "-M1 /dev/sdb",
                                   "-N1 -uS -q -f -j2048 -z1000000 -t83 -F /dev/sdb",
                                   "-N2 -uS -q -f -j0 -z-1 -t8e -F /dev/sdb",
                                   "-N1 -q -f --no-reread -o0 -z0 -t0 -F -D /dev/sdb",
                               }));
    EXPECT_EQ(ReadMsdosTable("/dev/sdb").partitions, (Partitions{{2, 1002048, 32552384, 0x8e}}));
}

TEST(PartitionExec, FailuresAndUnknownOperations)
{
    SetUpModel({});
    MakeDisk("sdb", 16 * kGiB);
    const PARTITION_EXEC_SPEC first = {1, 0x83, 2048, 0};
    const PARTITION_EXEC_SPEC third = {3, 0x83, 0, 0};

    QLIBCErrSetCode(QLIB_ERR_NONE);
    // The operation is checked before anything runs: neither 3 nor 0 nor a null spec leads to a
    // call of the tool.
    EXPECT_EQ(KESTPartitionExec(3, "/dev/sdb", &first), -1);
    EXPECT_EQ(KESTPartitionExec(0, "/dev/sdb", &first), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTPartitionExec(KEST_PARTITION_EXEC_CREATE, "/dev/sdb", nullptr), -1);
    EXPECT_TRUE(StandInCalls().empty());

    // No table on the disk: the tool refuses partition 3.
    EXPECT_EQ(KESTPartitionExec(KEST_PARTITION_EXEC_CREATE, "/dev/sdb", &third), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "partition_exec.cpp:%d Failed to [/sbin/sfdisk -N3 -uS -q -f -j0 "
                           "-z-1 -t83 -F /dev/sdb >/tmp/partition.sdb 2>&1], err=1"));
    // The tool's own message stays in the output file, so the reason can be read there while the
    // log has only the command and its status.
    EXPECT_EQ(ReadFile("/tmp/partition.sdb"), "sfdisk: the disk has no partition table\n");

    // The attempt at partition 3 wrote no signature, so this is the first -M1. When it fails, -N1
    // must not follow.
    FailSfdiskCall("-M1", 1);
    EXPECT_EQ(KESTPartitionExec(KEST_PARTITION_EXEC_CREATE, "/dev/sdb", &first), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "partition_exec.cpp:%d Failed to partition disk /dev/sdb"));
    EXPECT_EQ(SfdiskChanges().back(), "-M1 /dev/sdb");
}

TEST(PartitionExec, ALinkAtTheOutputFileIsReplacedNotFollowed)
{
    SetUpModel({});
    MakeDisk("sdb", 16 * kGiB);
    WriteFile("/etc/precious", "keep\n");
    // A link is put at both output names, because creating and deleting write to different files.
    ASSERT_EQ(symlink("/etc/precious", "/tmp/partition.sdb"), 0);
    ASSERT_EQ(symlink("/etc/precious", "/tmp/partition_create.sdb"), 0);
    const PARTITION_EXEC_SPEC first = {1, 0x83, 2048, 0};
    ASSERT_EQ(KESTPartitionExec(KEST_PARTITION_EXEC_CREATE, "/dev/sdb", &first), 0);
    ASSERT_EQ(KESTPartitionExec(KEST_PARTITION_EXEC_DELETE, "/dev/sdb", &first), 0);
    EXPECT_EQ(ReadFile("/etc/precious"), "keep\n");
    for (const char *output : {"/tmp/partition.sdb", "/tmp/partition_create.sdb"}) {
        struct stat st;
        // lstat looks at the name itself. stat would follow a link to the regular file behind it
        // and the check would pass even if the link were still there.
        ASSERT_EQ(lstat(output, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << output;
    }
    EXPECT_EQ(ReadFile("/tmp/partition.sdb"), "/dev/sdb1: start 2048, size 33552384, type 83\n");
}

// A 2 TiB disk with layout 7's partitions and a data partition.
void LaidOutDisk(uint64_t bytes = 2 * kTiB)
{
    // Partition 3 is present so that the tests can see it cleared when the first logical partition
    // is made.
    MakeDisk("sdb", bytes, With(kRaidSystem7, {{3, 9437184, 100000000, 0xfd}}));
}

TEST(PartitionLogicalCreate, ALinkAtTheLogIsNotAppendedThrough)
{
    SetUpModel({});
    LaidOutDisk();
    WriteFile("/etc/precious", "keep\n");
    // symlink fails on a name that exists, so a log left by an earlier test has to go first.
    unlink("/var/log/partition");
    ASSERT_EQ(symlink("/etc/precious", "/var/log/partition"), 0);
    const int version = 7;
    EXPECT_EQ(KESTPartitionLogicalCreate("/dev/sdb", &version, 5, 0, 0x83), -1);
    EXPECT_EQ(ReadFile("/etc/precious"), "keep\n");
    // The last line is the extended partition's, with no -N5 after it: the call fails when the log
    // is to be opened, after the old data partition has already been replaced.
    EXPECT_EQ(SfdiskChanges().back(), "-N3 -E -uS -q -f -j262144 -z4285515456 -tf -F /dev/sdb");
}

TEST(PartitionLogicalCreate, TheFirstMakesTheExtendedPartitionOverTheDisk)
{
    SetUpModel({});
    LaidOutDisk();
    // The log is appended to, unlike the output files of KESTPartitionExec, so this line must
    // still be first afterwards.
    WriteFile("/var/log/partition", "earlier\n");
    const int version = 7;
    ASSERT_EQ(KESTPartitionLogicalCreate("/dev/sdb", &version, 5, 0, 0x83), 0);
    // The disk's 4294967296 sectors less the reserved 9437184 leave 4285530112, which the cylinder
    // step brings down to 4285515456. The extended partition starts at 9437184 and the first
    // logical one 16096 sectors later, at 9453280.
    EXPECT_EQ(SfdiskChanges(), (Lines{
                                   "--fast-delete 3:128 /dev/sdb",
                                   "-M1 /dev/sdb",
                                   "-N3 -E -uS -q -f -j262144 -z4285515456 -tf -F /dev/sdb",
                                   "-N5 -uS -q -f -o9453280 -z-1 -t83 -F /dev/sdb",
                               }));
    EXPECT_EQ(ReadMsdosTable("/dev/sdb").partitions,
              With(kRaidSystem7, {{3, 9437184, 4285515456, 0x0f}, {5, 9453280, 4285499360, 0x83}}));
    EXPECT_EQ(ReadFile("/var/log/partition"),
              "earlier\n/dev/sdb5: start 9453280, size 4285499360, type 83\n");
    EXPECT_TRUE(SyslogLike(LOG_DEBUG,
                           "partition_logical_create.cpp:%d disk /dev/sdb, size: "
                           "4285530112, reserved: 9437184, after cylin: 4285515456"));
    EXPECT_TRUE(SyslogLike(LOG_DEBUG,
                           "partition_logical_create.cpp:%d /sbin/sfdisk -N5 -uS -q -f "
                           "-o9453280 -z-1 -t83 -F /dev/sdb >>/var/log/partition 2>&1"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "partition_logical_create.cpp:%d partition layout: 7"));
}

TEST(PartitionLogicalCreate, LaterOnesFollowThePartitionBefore)
{
    SetUpModel({});
    LaidOutDisk();
    const int version = 7;
    ASSERT_EQ(KESTPartitionLogicalCreate("/dev/sdb", &version, 5, 1000000, 0xfd), 0);
    ASSERT_EQ(KESTPartitionLogicalCreate("/dev/sdb", &version, 6, 2000000, 0xfd), 0);
    ASSERT_EQ(KESTPartitionLogicalCreate("/dev/sdb", &version, 7, 0, 0xfd), 0);
    // Three lines prepare the disk and one follows for each partition. Only partition 5 clears the
    // data partitions and makes the extended one; doing so for 6 or 7 would destroy those before
    // them.
    Lines changes = SfdiskChanges();
    ASSERT_EQ(changes.size(), 6u);
    EXPECT_EQ(changes[3], "-N5 -uS -q -f -o9453280 -z1000000 -tfd -F /dev/sdb");
    // Each start is the previous start plus its size plus 16096: 9453280 + 1000000 + 16096 =
    // 10469376, then 10469376 + 2000000 + 16096 = 12485472.
    EXPECT_EQ(changes[4], "-N6 -uS -q -f -o10469376 -z2000000 -tfd -F /dev/sdb");
    EXPECT_EQ(changes[5], "-N7 -uS -q -f -o12485472 -z-1 -tfd -F /dev/sdb");
    // The rest ends with the extended partition, at 9437184 + 4285515456 = 4294952640, a little
    // before the end of the disk.
    EXPECT_EQ(Listed("sdb", 7), Extent(12485472, 4294952640 - 12485472));
}

TEST(PartitionLogicalCreate, HighAvailabilitySetsTheSize)
{
    SetUpModel({});
    LaidOutDisk();
    // Logical partitions ask for kind 2. Its size replaces the 1000000 that the caller passes, and
    // the 1 under kind 3 would show up if the wrong kind were asked for.
    HaReserves({{2, 7000000}, {3, 1}});
    const int version = 7;
    ASSERT_EQ(KESTPartitionLogicalCreate("/dev/sdb", &version, 5, 1000000, 0xfd), 0);
    EXPECT_EQ(SfdiskChanges().back(), "-N5 -uS -q -f -o9453280 -z7000000 -tfd -F /dev/sdb");
}

TEST(PartitionLogicalCreate, AFailedPartitionIsTriedOnceMore)
{
    // One failure is made good by the second try, two give -1 with no third try. In the last case
    // the planned second failure is never met, because a success ends the tries.
    struct Case {
        std::vector<int> failing;  // calls of -N5 that fail
        int result;
        size_t tries;
    } cases[] = {{{1}, 0, 2}, {{1, 2}, -1, 2}, {{2}, 0, 1}};
    SetUpModel({});
    const int version = 7;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing.size());
        LaidOutDisk();
        // A fresh record and fresh failures let the numbers in failing count from this case's own
        // first -N5.
        unlink("/.sandbox/calls");
        unlink("/.sandbox/sfdisk-failures");
        for (int nth : c.failing) {
            FailSfdiskCall("-N5", nth);
        }
        EXPECT_EQ(KESTPartitionLogicalCreate("/dev/sdb", &version, 5, 0, 0x83), c.result);
        Lines changes = SfdiskChanges();
        // The repeat uses exactly the same arguments, so counting equal lines counts the tries.
        EXPECT_EQ(std::count(changes.begin(), changes.end(),
                             "-N5 -uS -q -f -o9453280 -z-1 -t83 -F /dev/sdb"),
                  static_cast<long>(c.tries));
        // The table must agree with the result: partition 5 exists exactly when the call returned
        // 0.
        EXPECT_EQ(ReadMsdosTable("/dev/sdb").Find(5) != nullptr, c.result == 0);
    }
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "partition_logical_create.cpp:%d Failed to [/sbin/sfdisk -N5 -uS "
                           "-q -f -o9453280 -z-1 -t83 -F /dev/sdb >>/var/log/partition "
                           "2>&1], err=1"));
}

TEST(PartitionLogicalCreate, RefusesWhatCannotBeMade)
{
    // The lines show how far a refusal got. Empty means nothing was touched; the two clean-up
    // lines mean the data partitions were already removed when the extended partition's size or
    // the table stopped the call.
    struct Case {
        const char *name;
        // A function and not a ready disk, because all cases share sdb and each must build it just
        // before its own call. For example 4 GiB is 8388608 sectors, less than the reserved
        // 9437184, and 16064 spare sectors fall just short of a cylinder.
        std::function<void()> disk;
        int partNo;
        int version;
        Lines lines;
        const char *log;
    } cases[] = {
        {"a disk no larger than the reserved area",
         [] { LaidOutDisk(4 * kGiB); },
         5,
         7,
         {"--fast-delete 3:128 /dev/sdb", "-M1 /dev/sdb"},
         "Failed to get ext partition size [/dev/sdb], size=0"},
        {"a disk with less than a cylinder to spare",
         [] { MakeDisk("sdb", (9437184 + 16064) * uint64_t{512}, kRaidSystem7); },
         5,
         7,
         {"--fast-delete 3:128 /dev/sdb", "-M1 /dev/sdb"},
         "Failed to get ext partition size [/dev/sdb], size=0"},
        {"partition 4", [] { LaidOutDisk(); }, 4, 7, {}, "Invaild Argument (partNo >= 5)=[4]\n"},
        {"a version without a row",
         [] { LaidOutDisk(); },
         5,
         4,
         {},
         "Failed to get partition layout: version=4"},
        {"a blank disk",
         [] { MakeDisk("sdb", 16 * kGiB); },
         5,
         7,
         {"--fast-delete 3:128 /dev/sdb", "-M1 /dev/sdb"},
         "bad partition type: 1"},
        {"partition 6 without 5",
         [] { LaidOutDisk(); },
         6,
         7,
         {},
         "Failed to RCPartitionConfigs: 5"},
        {"no disk",
         [] { unlink("/dev/sdb"); },
         5,
         7,
         {},
         "Failed to get partition layout of '/dev/sdb'"},
    };
    SetUpModel({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.disk();
        // Starts the record afresh, so that an empty list of lines really means this case ran no
        // change.
        unlink("/.sandbox/calls");
        EXPECT_EQ(KESTPartitionLogicalCreate("/dev/sdb", &c.version, c.partNo, 0, 0x83), -1);
        EXPECT_EQ(SfdiskChanges(), c.lines);
        EXPECT_TRUE(SyslogLike(LOG_ERR, std::string("partition_logical_create.cpp:%d ") + c.log));
    }
    EXPECT_EQ(KESTPartitionLogicalCreate("/dev/sdb", nullptr, 5, 0, 0x83), -1);
}

}  // namespace
