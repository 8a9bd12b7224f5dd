// Preparing disks for a new RAID, judged by the lines the partitioning
// tool and mdadm recorded and by the tables and arrays they leave: system
// partitions and the system arrays, data partitions of each layout, SSD
// cache disks, and a hybrid space from its first disks to added ones.

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_partition.h"
#include "kest_space_disk.h"
#include "plat_md_sim.h"
#include "qlib_err.h"
#include "storage/space_disk_fixture.h"
#include "storage/storage_pauses.h"
#include "support/stand-ins/standin_calls.h"
#include "support/stand-ins/standin_storage.h"
#include "support/harness/syslog_capture.h"

using namespace kest::test;
namespace mdsim = kest::mdsim;

namespace {

using Strings = std::vector<std::string>;

// The class adds nothing to its base. Each test builds its own disks and arrays in a local
// StorageFixture, so no disk carries over from one test to the next.
class SpaceDiskInit : public PausedStorageTest {};

// Whether an error record holds the text.
bool Logged(const std::string &text)
{
    // Looks at error-level records only and matches a plain substring, so a text may stop short of
    // parts that vary, such as a source line number.
    for (const std::string &record : SyslogTexts(LOG_ERR)) {
        if (record.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The lines that give a blank disk its system partitions.
Strings SystemLines(const std::string &disk)
{
    // Callers compare whole lists, so order and repeats count: the old partitions go first, -M1
    // comes twice, then partitions 1 and 2. Sizes are in sectors, so the 4194304 of partition 2
    // are 2 GiB.
    return {"--fast-delete -1 " + disk, "-M1 " + disk, "-M1 " + disk,
            "-N1 -uS -q -f -j256 -z4980480 -tfd -F " + disk,
            "-N2 -uS -q -f -j0 -z4194304 -tfd -F " + disk};
}

int Designed(unsigned md)
{
    // An array that cannot be loaded gives -1, which no expected disk count equals, so a missing
    // array fails the comparison instead of passing as an empty one.
    mdsim::Array array;
    return mdsim::Load(md, array) == 0 ? array.raidDisks : -1;
}

// A named constant because PrepareDisks takes the level by pointer, where null would mean that no
// level is given.
const int kRaid5 = RAID_LEVEL_RAID5;

// With this device type the plan uses whole disks, so the paths handed back are the disks
// themselves. Neither partitioning nor mdadm has anything to do, even though no system arrays were
// set up.
TEST_F(SpaceDiskInit, WholeDisksAreLeftAsTheyAre)
{
    StorageFixture fixture;
    DiskModel();
    fixture.AddDisk("sda", 16 * kGiB);
    fixture.AddDisk("sdb", 16 * kGiB);
    Strings paths;
    Strings calls = StandInCallsDuring([&] {
        paths = PrepareDisks({"/dev/sda", "/dev/sdb"}, SPACE_DEVICE_TYPE_EBOX, nullptr, &kRaid5);
    });
    EXPECT_EQ(paths, (Strings{"/dev/sda", "/dev/sdb"}));
    EXPECT_EQ(TableChanges(calls), Strings{});
    EXPECT_EQ(MdadmCalls(calls), Strings{});
}

// The arrays start with 4 slots while the model has 8 bays. Preparing one disk must first grow
// both arrays to 8, then partition the disk, then add its first two partitions to them.
TEST_F(SpaceDiskInit, SystemArraysGrowToTheModelBeforeAnyDisk)
{
    StorageFixture fixture;
    DiskModel(8);
    WriteSettings("/etc/kestinfo.conf", {{"hostname", "kest"}});  // no swap list: md1 too
    SystemDisk(fixture, "sda", 16 * kGiB);
    SystemArrays(fixture, {"sda"}, 4);
    fixture.AddDisk("sdd", 16 * kGiB);
    // Only the partition devices are made here. No table is written to sdd, so it still takes the
    // full set of lines for a blank disk.
    fixture.AddPartition("sdd1");
    fixture.AddPartition("sdd2");
    Strings paths;
    Strings calls = StandInCallsDuring(
        [&] { paths = PrepareDisks({"/dev/sdd"}, SPACE_DEVICE_TYPE_CUSTOM, nullptr, &kRaid5); });
    // The path handed back is the new data partition, not the disk.
    EXPECT_EQ(paths, Strings{"/dev/sdd3"});
    EXPECT_EQ(MdadmCalls(calls),
              (Strings{"/sbin/mdadm --grow /dev/md0 -n 8", "/sbin/mdadm --grow /dev/md1 -n 8",
                       "/sbin/mdadm /dev/md0 -a /dev/sdd1", "/sbin/mdadm /dev/md1 -a /dev/sdd2"}));
    // Before any line that changes a table.
    Strings changes;
    // Keeps what alters arrays or tables, in the order it was run. A match at position 0 is a
    // prefix test, and "sfdisk -l" is left out because it merely lists a table.
    for (const std::string &call : calls) {
        if (call.rfind("/sbin/mdadm ", 0) == 0 ||
            (call.rfind("/sbin/sfdisk ", 0) == 0 && call.rfind("/sbin/sfdisk -l ", 0) != 0)) {
            changes.push_back(call);
        }
    }
    // Stops the test here if there are too few entries, since the next two lines index into the
    // list.
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(changes[0], "/sbin/mdadm --grow /dev/md0 -n 8");
    EXPECT_EQ(changes[1], "/sbin/mdadm --grow /dev/md1 -n 8");
    EXPECT_EQ(Designed(0), 8);
    EXPECT_EQ(Designed(1), 8);
    // After the system lines come two rounds of deleting from partition 3 up and of -M1, then one
    // new partition 3. Its size of -1 takes the rest of the disk.
    Strings lines = SystemLines("/dev/sdd");
    for (const char *line :
         {"--fast-delete 3:128 /dev/sdd", "-M1 /dev/sdd", "--fast-delete 3:128 /dev/sdd",
          "-M1 /dev/sdd", "-N3 -uS -q -f -j262144 -z-1 -tfd -F /dev/sdd"}) {
        lines.push_back(line);
    }
    EXPECT_EQ(TableChanges(calls), lines);
    // The recorded lines show what was asked for; reading the table back shows that three
    // partitions really resulted.
    EXPECT_EQ(ReadMsdosTable("/dev/sdd").partitions.size(), 3u);
}

// All three disks get the same two system partitions. What differs is the joining: it depends on
// where the disk sits and, for md1, on the swap list.
TEST_F(SpaceDiskInit, WhichDisksJoinTheSystemArrays)
{
    const struct {
        const char *what;
        const char *disk;
        const char *swapList;  // "": none known
        Strings joins;
    } cases[] = {
        {"a bay, no swap list: both",
         "sdd",
         "",
         {"/sbin/mdadm /dev/md0 -a /dev/sdd1", "/sbin/mdadm /dev/md1 -a /dev/sdd2"}},
        {"a bay not listed for swap: md0", "sdd", "1", {"/sbin/mdadm /dev/md0 -a /dev/sdd1"}},
        {"an expansion-unit disk: neither", "sdia", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StorageFixture fixture;
        DiskModel(8);
        // This file is written for every case, so the bay disk and the expansion-unit disk are
        // told apart by whether their name is listed here.
        WriteFile("/sys/class/scsi_host/host9/kest_pm_info",
                  "kest_device_list=/dev/sdia,/dev/sdib\n");
        WriteSettings("/etc/kestinfo.conf", {{"hostname", "kest"}});
        // Without a list the file is not created at all, so the first case covers a missing file
        // rather than an empty one.
        if (c.swapList[0] != '\0') {
            WriteFile("/tmp/swap_disks", c.swapList);
        }
        SystemDisk(fixture, "sda", 16 * kGiB);
        // Eight slots already match the model, so a grow line cannot mix with the expected joins.
        SystemArrays(fixture, {"sda"}, 8);
        const std::string disk = c.disk;
        fixture.AddDisk(disk, 16 * kGiB);
        fixture.AddPartition(disk + "1");
        fixture.AddPartition(disk + "2");
        Strings calls = StandInCallsDuring([&] {
            PQLIBSZLIST list = NewList({"/dev/" + disk});
            EXPECT_EQ(KESTSpaceDiskSysPartitionCreateJoin(list), 0);
            // The list stays with the caller, who frees it after the call.
            QLIBCSzListFree(list);
        });
        // Holds for sdia too: it is partitioned like the others although it joins no array.
        EXPECT_EQ(TableChanges(calls), SystemLines("/dev/" + disk));
        EXPECT_EQ(MdadmCalls(calls), c.joins);
        EXPECT_TRUE(
            SyslogLike(LOG_ERR,
                       "space_disk_sys_partition_create_join.cpp:%d [Info] Create system partition "
                       "of disk path '/dev/" +
                           disk + "', diskID.cnr=%d"));
    }
}

// Disks that already have the system partitions keep their tables. sda is in both arrays and needs
// nothing, while sdb is missing from md0 alone and gets a single add.
TEST_F(SpaceDiskInit, SystemDisksAreLeftOrRejoined)
{
    StorageFixture fixture;
    DiskModel(8);
    SystemDisk(fixture, "sda", 16 * kGiB);
    SystemDisk(fixture, "sdb", 16 * kGiB);
    SystemArrays(fixture, {"sda"}, 8);
    // sdb left md0 but is still in md1: it takes partition 1 back.
    StorageArray md1 = InSyncArray(1, 1, {"sda2", "sdb2"});
    // Keeps md1 at the model's eight slots, as SystemArrays did for md0.
    md1.raidDisks = 8;
    fixture.AddArray(md1);
    Strings calls = StandInCallsDuring([&] {
        PQLIBSZLIST list = NewList({"/dev/sda", "/dev/sdb"});
        EXPECT_EQ(KESTSpaceDiskSysPartitionCreateJoin(list), 0);
        QLIBCSzListFree(list);
    });
    EXPECT_EQ(TableChanges(calls), Strings{});
    EXPECT_EQ(MdadmCalls(calls), Strings{"/sbin/mdadm /dev/md0 -a /dev/sdb1"});

    // A USB disk is refused before anything is written on it.
    fixture.AddDisk("sdq", 16 * kGiB);
    // The recording starts afresh, so the add for sdb above does not count against the refused
    // disk.
    calls = StandInCallsDuring([&] {
        PQLIBSZLIST list = NewList({"/dev/sdq"});
        EXPECT_EQ(KESTSpaceDiskSysPartitionCreateJoin(list), -1);
        QLIBCSzListFree(list);
    });
    EXPECT_EQ(TableChanges(calls), Strings{});
    EXPECT_TRUE(Logged("Bad disk type: '/dev/sdq', errno=0x"));
}

// sdd3 is in sync in md2, so preparing sdd must fail with tables and arrays untouched, whether or
// not sdd also belongs to md0 and md1.
TEST_F(SpaceDiskInit, ADiskInARunningDataArrayIsRefusedBeforeAnythingIsWritten)
{
    const struct {
        const char *what;
        bool systemDisk;  // its partitions 1 and 2 in md0 and md1
    } cases[] = {
        // It would lose all of its partitions to fresh system ones.
        {"a disk outside the system arrays", false},
        // It would lose its data partition to a new one.
        {"a system disk", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StorageFixture fixture;
        DiskModel(8);
        WriteSettings("/etc/kestinfo.conf", {{"hostname", "kest"}});
        SystemDisk(fixture, "sda", 16 * kGiB);
        fixture.AddDisk("sdd", 16 * kGiB);
        fixture.AddPartition("sdd1");
        fixture.AddPartition("sdd2");
        fixture.AddPartition("sdd3");
        // The table entry for partition 3 is built from the fixture's own window, turned from
        // bytes into sectors, so table and partition device describe the same area.
        const StorageFixture::Window data = fixture.WindowOf("sdd3");
        std::vector<MsdosPartition> partitions = SystemPartitions();
        partitions.push_back({3, data.offset / 512, data.bytes / 512, 0xfd});
        WriteMsdosTable("/dev/sdd", {true, partitions});
        // Short of the model's bays: a preparation would grow them first.
        SystemArrays(fixture,
                     c.systemDisk ? std::vector<std::string>{"sda", "sdd"}
                                  : std::vector<std::string>{"sda"},
                     4);
        fixture.AddArray(InSyncArray(2, 1, {"sdd3", "sde3"}));
        Strings paths;
        Strings calls = StandInCallsDuring([&] {
            paths = PrepareDisks({"/dev/sdd"}, SPACE_DEVICE_TYPE_CUSTOM, nullptr, &kRaid5);
        });
        // A failed preparation shows up as this one word in place of paths.
        EXPECT_EQ(paths, Strings{"failed"});
        EXPECT_EQ(TableChanges(calls), Strings{});
        EXPECT_EQ(MdadmCalls(calls), Strings{});
        // The table is compared entry by entry with what was written before, so a rewrite that
        // left no recorded line would still be noticed.
        EXPECT_EQ(ReadMsdosTable("/dev/sdd").partitions, partitions);
        // Still 4 although the model has 8 bays: the refusal comes before the arrays are grown.
        EXPECT_EQ(Designed(0), 4);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_ACTION_NOT_ALLOWED);
        EXPECT_TRUE(SyslogLike(
            LOG_ERR,
            "space_disk_data_array.cpp:%d /dev/sdd holds a member of a running data array: "
            "not prepared"));
    }
}

// The plan asks for partitions 5 to 17 at 1 GiB each. These 13 GiB fit easily on a 64 GiB disk, so
// lack of room cannot be what stops the creation.
TEST_F(SpaceDiskInit, LogicalPartitionsStopBeforeSixteen)
{
    StorageFixture fixture;
    DiskModel(8);
    SystemDisk(fixture, "sda", 64 * kGiB);
    SystemArrays(fixture, {"sda"}, 8);
    SPACE_PARTITION *plan = nullptr;
    for (int partNo = 5; partNo <= 17; ++partNo) {
        SPACE_PARTITION *node = KESTSpacePartitionListAlloc();
        node->partNo = partNo;
        node->size = kSectorsPerGiB;
        // The node owns its disk list and the plan owns the node, so freeing the plan at the end
        // is enough.
        QLIBCSzListPush(&node->pDisks, "/dev/sda");
        KESTSpacePartitionListPush(&plan, node);
    }
    // Creation reports success even though partition 16 is not made; callers cannot tell from the
    // return value that the plan was cut short.
    ASSERT_EQ(KESTSpaceDiskDataPartitionCreate(SPACE_LAYOUT_LOGICAL, plan), 0);
    const MsdosTable table = ReadMsdosTable("/dev/sda");
    ASSERT_NE(table.Find(15), nullptr);
    EXPECT_EQ(table.Find(16), nullptr);
    // The last partition made keeps its full planned size.
    EXPECT_EQ(table.Find(15)->size, kSectorsPerGiB);
    PQLIBSZLIST paths = QLIBCSzListAlloc(128);
    // Paths come from the plan, not from the disk, so they include numbers that were never
    // created.
    ASSERT_EQ(KESTSpacePartitionDump2List(plan, &paths), 0);
    EXPECT_EQ(Items(paths).back(), "/dev/sda17");  // the plan itself names them all
    QLIBCSzListFree(paths);
    KESTSpacePartitionListFree(plan);
    // A null plan is an error for both creating and cleaning, not an empty job.
    EXPECT_EQ(KESTSpaceDiskDataPartitionCreate(SPACE_LAYOUT_LOGICAL, nullptr), -1);
    EXPECT_EQ(KESTSpaceDiskDataPartitionClean(nullptr), -1);
}

// A disk meant for the cache must leave md0 and md1 before it is wiped and given one partition
// over its full length. If it cannot leave, its table stays as it was.
TEST_F(SpaceDiskInit, SsdDisksLeaveTheSystemArrays)
{
    const struct {
        const char *what;
        std::vector<std::string> md0;
        // When true, marking the member faulty reports success but changes nothing.
        bool staysInSync;
        int rc;
        Strings mdadm;
        Strings paths;
        const char *log;
    } cases[] = {
        {"taken out of both",
         {"sda1", "sde1"},
         false,
         0,
         {"/sbin/mdadm /dev/md0 -f /dev/sde1", "/sbin/mdadm /dev/md0 -r /dev/sde1",
          "/sbin/mdadm /dev/md1 -f /dev/sde2", "/sbin/mdadm /dev/md1 -r /dev/sde2"},
         {"/dev/sde1"},
         "[INFO] Create [/dev/sde1]"},
        {"the only root device",
         {"sde1"},
         false,
         -1,
         {},
         {},
         "Not enough root device. Can't remove [/dev/sde] from md0"},
        {"a member that stays in sync",
         {"sda1", "sde1"},
         true,
         -1,
         {"/sbin/mdadm /dev/md0 -f /dev/sde1"},
         {},
         "Fail to remove [/dev/sde] from root device. [0x8100 raid_remove_disk.cpp:"},
    };
    // In both arrays a member is failed before it is removed, since mdadm does not remove an
    // active member. With sde1 alone in md0 nothing is sent, not even for md1, where sda2 would
    // remain.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StorageFixture fixture;
        DiskModel(8);
        fixture.AddArray(InSyncArray(0, 1, c.md0));
        fixture.AddArray(InSyncArray(1, 1, {"sda2", "sde2"}));
        if (c.staysInSync) {
            // Exit code 0 without any effect. The code must look at the member's state afterwards,
            // which is why no -r line follows in that case.
            SetStorageFate("mdadm", "-f", {0, 0});
        }
        PQLIBSZLIST disks = NewList({"/dev/sde"});
        PQLIBSZLIST paths = nullptr;
        Strings calls =
            StandInCallsDuring([&] { EXPECT_EQ(KESTSpaceSSDCacheDiskInit(disks, &paths), c.rc); });
        EXPECT_EQ(MdadmCalls(calls), c.mdadm);
        EXPECT_EQ(Items(paths), c.paths);
        EXPECT_EQ(TableChanges(calls),
                  c.rc == 0 ? (Strings{"--fast-delete -1 /dev/sde", "-M1 /dev/sde", "-M1 /dev/sde",
                                       "-N1 -uS -q -f -j256 -z-1 -tfd -F /dev/sde"})
                            : Strings{});
        // The last expected text ends just before a source line number, so a substring match is
        // used.
        EXPECT_TRUE(Logged(c.log)) << c.log;
        QLIBCSzListFree(paths);
        QLIBCSzListFree(disks);
        // Otherwise the faked mdadm result would carry over into whatever runs next.
        ClearStorageFates();
    }
}

// The disks are handled in turn: sde leaves md0, which makes sdf1 its last member, so sdf is
// refused and the call fails. What was done to sde is not undone in md0.
TEST_F(SpaceDiskInit, SsdDisksKeepOneRootDeviceBetweenThem)
{
    StorageFixture fixture;
    DiskModel(8);
    fixture.AddArray(InSyncArray(0, 1, {"sde1", "sdf1"}));
    fixture.AddArray(InSyncArray(1, 1, {"sda2"}));
    fixture.AddDisk("sdf", 16 * kGiB);
    PQLIBSZLIST disks = NewList({"/dev/sde", "/dev/sdf"});
    PQLIBSZLIST paths = nullptr;
    Strings calls =
        StandInCallsDuring([&] { EXPECT_EQ(KESTSpaceSSDCacheDiskInit(disks, &paths), -1); });
    EXPECT_EQ(MdadmCalls(calls),
              (Strings{"/sbin/mdadm /dev/md0 -f /dev/sde1", "/sbin/mdadm /dev/md0 -r /dev/sde1"}));
    // Limited to sdf, because sde had already left md0 when the call failed.
    EXPECT_EQ(TableChanges(calls, "/dev/sdf"), Strings{});
    // One refused disk means no paths at all, not a list of those that succeeded.
    EXPECT_EQ(paths, nullptr);
    QLIBCSzListFree(disks);
}

// Membership in a data array is checked for the entire list before the first change. With sdf
// ahead of sde, a check made disk by disk would already have altered sdf.
TEST_F(SpaceDiskInit, SsdDisksInARunningDataArrayAreRefusedBeforeAnythingIsWritten)
{
    // The member's disk alone, and after a disk that could be taken.
    const std::vector<std::string> lists[] = {{"/dev/sde"}, {"/dev/sdf", "/dev/sde"}};
    for (const auto &list : lists) {
        SCOPED_TRACE(list.front());
        StorageFixture fixture;
        DiskModel(8);
        // sda1 stays in md0 in either case, so the refusal cannot come from the rule about the
        // last root device.
        fixture.AddArray(InSyncArray(0, 1, {"sda1", "sde1", "sdf1"}));
        fixture.AddArray(InSyncArray(1, 1, {"sda2", "sde2", "sdf2"}));
        fixture.AddArray(InSyncArray(2, 1, {"sda3", "sde3"}));
        PQLIBSZLIST disks = NewList(list);
        PQLIBSZLIST paths = nullptr;
        Strings calls =
            StandInCallsDuring([&] { EXPECT_EQ(KESTSpaceSSDCacheDiskInit(disks, &paths), -1); });
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_ACTION_NOT_ALLOWED);
        EXPECT_EQ(TableChanges(calls), Strings{});
        EXPECT_EQ(MdadmCalls(calls), Strings{});
        EXPECT_EQ(paths, nullptr);
        mdsim::Array md2;
        ASSERT_EQ(mdsim::Load(2, md2), 0);
        // Guards the index below. The data member must still be present and in sync, not just
        // absent from the mdadm lines.
        ASSERT_EQ(md2.members.size(), 2u);
        EXPECT_EQ(md2.members[1].name, "sde3");
        EXPECT_EQ(md2.members[1].state, "in_sync");
        EXPECT_TRUE(SyslogLike(
            LOG_ERR,
            "space_disk_data_array.cpp:%d /dev/sde holds a member of a running data array: "
            "not prepared"));
        QLIBCSzListFree(disks);
    }
}

// The same disk and array are passed twice and only the space's type changes. The cache type
// prepares sde and returns sde1; type 32 succeeds without returning paths.
TEST_F(SpaceDiskInit, SpaceDisksByTheSpacesType)
{
    StorageFixture fixture;
    DiskModel(8);
    // sda1 stays behind in md0, so sde may leave it in the first case.
    fixture.AddArray(InSyncArray(0, 1, {"sda1", "sde1"}));
    fixture.AddArray(InSyncArray(1, 1, {"sda2"}));
    RAID_INFO raid = {};
    raid.mdNum = 2;
    raid.level = RAID_LEVEL_RAID1;
    PQLIBSZLIST disks = NewList({"/dev/sde"});
    const struct {
        int spaceType;
        Strings paths;
    } cases[] = {{SPACE_TYPE_SSD_CACHE, {"/dev/sde1"}}, {32, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spaceType);
        SPACE_INFO *space = HybridSpace({});
        space->spaceType = c.spaceType;
        PQLIBSZLIST paths = nullptr;
        ASSERT_EQ(KESTSpaceDisksInit(space, disks, &raid, &paths), 0);
        EXPECT_EQ(Items(paths), c.paths);
        if (c.paths.empty()) {
            // No paths means the pointer is left null, not set to an empty list.
            EXPECT_EQ(paths, nullptr);
        }
        QLIBCSzListFree(paths);
        KESTSpaceInfoFree(space);
    }
    PQLIBSZLIST paths = nullptr;
    EXPECT_EQ(KESTSpaceDisksInit(nullptr, disks, &raid, &paths), -1);
    QLIBCSzListFree(disks);
}

}  // namespace
