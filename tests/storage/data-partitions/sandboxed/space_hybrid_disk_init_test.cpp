// A hybrid space from the disk preparation's side: its first layers over
// blank data areas, then disks added to it, the space's disks never losing
// a data partition.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "kest_partition.h"
#include "kest_space_disk.h"
#include "plat_md_sim.h"
#include "storage/space_disk_fixture.h"
#include "storage/storage_pauses.h"
#include "support/stand-ins/standin_calls.h"

using namespace kest::test;

namespace {

using Strings = std::vector<std::string>;

class HybridDiskInit : public PausedStorageTest {};

Strings Prepare(const Strings &disks, const SPACE_INFO *space)
{
    return PrepareDisks(disks, SPACE_DEVICE_TYPE_HYBRID, space, nullptr);
}

// Partition n of the disk as the tool lists it: {start, size}, or zeros.
std::pair<uint64_t, uint64_t> Listed(const std::string &disk, int n)
{
    uint64_t start = 0;
    const uint64_t size = RCPartitionConfigs(n, disk.c_str(), &start, nullptr);
    // The tool answers ~0 for a partition it does not list. Turned into {0, 0}, a missing
    // partition fails a comparison with a real window instead of showing up as a huge size.
    return size == ~0ull ? std::pair<uint64_t, uint64_t>{0, 0}
                         : std::pair<uint64_t, uint64_t>{start, size};
}

// Three disks of system partitions in full md0 and md1. The tool's tables
// count sectors in 32 bits: disks of the added-disk cases are half the
// appliance's 2 and 4 TB.
void ThreeSystemDisks(StorageFixture &fixture, uint64_t bytes = 2 * kTB)
{
    DiskModel(8);
    WriteSettings("/etc/kestinfo.conf", {{"hostname", "kest"}});
    for (const char *disk : {"sda", "sdb", "sdc"}) {
        SystemDisk(fixture, disk, bytes);
    }
    SystemArrays(fixture, {"sda", "sdb", "sdc"}, 8);
}

// The new space's first layer, made and built into md2.
uint64_t FirstLayer(StorageFixture &fixture)
{
    // Preparing only cuts the partitions. The simulated system still lacks their nodes and md2
    // itself, so both are added by hand afterwards, with the window the tool lists.
    EXPECT_EQ(Prepare({"/dev/sda", "/dev/sdb", "/dev/sdc"}, nullptr),
              (Strings{"/dev/sda5", "/dev/sdb5", "/dev/sdc5"}));
    // The three disks are equal in size, so the window of partition 5 on sda stands for the one on
    // sdb and sdc too.
    const auto p5 = Listed("/dev/sda", 5);
    for (const char *disk : {"sda", "sdb", "sdc"}) {
        fixture.AddPartition(std::string(disk) + "5", p5.first, p5.second);
    }
    fixture.AddArray(InSyncArray(2, 5, {"sda5", "sdb5", "sdc5"}));
    return p5.second;
}

// A new disk in a bay, with the nodes its system partitions get.
void NewDisk(StorageFixture &fixture, const std::string &name, uint64_t bytes = 2 * kTB)
{
    fixture.AddDisk(name, bytes);
    // Partition 1 is to join md0 and partition 2 md1 while the disk is prepared, so both nodes are
    // there beforehand.
    fixture.AddPartition(name + "1");
    fixture.AddPartition(name + "2");
}

TEST_F(HybridDiskInit, ANewSpaceTakesOneLayerOverEqualDisks)
{
    StorageFixture fixture;
    ThreeSystemDisks(fixture);
    const uint64_t sectors = 2 * kTB / 512;
    // The free area past the system partitions, less the disk's remainder modulo 32, is cut to
    // whole cylinders of 16065 sectors, then to a multiple of 32, and gives up 16096 sectors as
    // the room of a layer. The integer divisions do the rounding, so their order matters.
    const uint64_t p5 = (sectors - kExtendedStart - sectors % 32) / 16065 * 16065 / 32 * 32 - 16096;
    PQLIBSZLIST list = NewList({"/dev/sda", "/dev/sdb", "/dev/sdc"});
    // The fifth field is the space to extend; null here asks for the layers of a new one.
    const SPACE_DISK_INIT_SPEC wanted = {
        1, SPACE_DEVICE_TYPE_HYBRID, list, 0, nullptr, nullptr, nullptr};
    PQLIBSZLIST paths = nullptr;
    SPACE_PARTITION *plan = nullptr;
    Strings calls =
        StandInCallsDuring([&] { ASSERT_EQ(KESTSpaceDiskInit(&wanted, &paths, &plan), 0); });
    EXPECT_EQ(Items(paths), (Strings{"/dev/sda5", "/dev/sdb5", "/dev/sdc5"}));
    // A failed ASSERT inside the lambda leaves only the lambda, so the plan is checked again
    // before it is dereferenced.
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->partNo, 5);
    EXPECT_EQ(plan->size, p5);
    EXPECT_EQ(plan->pNext, nullptr);
    // The disks already sit in md0 and md1, so nothing has to join an array, unlike the added
    // disks of the next test.
    EXPECT_EQ(MdadmCalls(calls), Strings{});
    for (const std::string disk : {"/dev/sda", "/dev/sdb", "/dev/sdc"}) {
        SCOPED_TRACE(disk);
        const Strings lines = TableChanges(calls, disk);
        ASSERT_FALSE(lines.empty());
        // The cut of partition 5 has to be the last change to each table. Its offset, 9453280, is
        // 9437184 + 16096: a system area plus the room of a layer.
        EXPECT_EQ(lines.back(),
                  "-N5 -uS -q -f -o9453280 -z" + std::to_string(p5) + " -tfd -F " + disk);
        EXPECT_EQ(Listed(disk, 5), std::make_pair(kPart5Start, p5));
        // System partition 1 keeps its window, the same one an added disk is given below with
        // -j256 -z4980480.
        EXPECT_EQ(Listed(disk, 1), std::make_pair(uint64_t{256}, uint64_t{4980480}));
    }
    KESTSpacePartitionListFree(plan);
    QLIBCSzListFree(paths);
    QLIBCSzListFree(list);
}

TEST_F(HybridDiskInit, AddedDisksTakeTheSpacesLayersThenNewOnes)
{
    // The added disks are twice the size of the space's, so half of each is free after partition
    // 5. A further layer needs a second disk with such room: sdd alone stops at partition 5, while
    // sdd and sde share a partition 6. Paths come layer by layer, not disk by disk.
    const struct {
        const char *what;
        Strings added;
        Strings paths;
    } cases[] = {
        // The space disks keep under 1 GiB past their layer: sdd has no partner.
        {"one disk of twice the size", {"/dev/sdd"}, {"/dev/sdd5"}},
        {"two such disks",
         {"/dev/sdd", "/dev/sde"},
         {"/dev/sdd5", "/dev/sde5", "/dev/sdd6", "/dev/sde6"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StorageFixture fixture;
        ThreeSystemDisks(fixture, 1 * kTB);
        const uint64_t p5 = FirstLayer(fixture);
        for (const std::string &disk : c.added) {
            // The first five characters, "/dev/", are dropped, as the fixture takes bare disk
            // names.
            NewDisk(fixture, disk.substr(5));
        }
        SPACE_INFO *space = HybridSpace({"/dev/md2"});
        Strings paths;
        Strings calls = StandInCallsDuring([&] { paths = Prepare(c.added, space); });
        EXPECT_EQ(paths, c.paths);
        for (const char *own : {"/dev/sda", "/dev/sdb", "/dev/sdc"}) {
            EXPECT_EQ(TableChanges(calls, own), Strings{}) << own;
        }
        // The expected joins run disk by disk, partition 1 before partition 2. None names md2:
        // preparing a disk cuts its data partitions but leaves adding them to the array to a later
        // step.
        Strings joins;
        for (const std::string &disk : c.added) {
            joins.push_back("/sbin/mdadm /dev/md0 -a " + disk + "1");
            joins.push_back("/sbin/mdadm /dev/md1 -a " + disk + "2");
            const Strings lines = TableChanges(calls, disk);
            ASSERT_GE(lines.size(), 5u);
            // Old partitions are deleted before the system partitions are cut again. Only these
            // five changes are compared literally; the data partitions after them are checked by
            // what the tool lists.
            EXPECT_EQ(Strings(lines.begin(), lines.begin() + 5),
                      (Strings{"--fast-delete -1 " + disk, "-M1 " + disk, "-M1 " + disk,
                               "-N1 -uS -q -f -j256 -z4980480 -tfd -F " + disk,
                               "-N2 -uS -q -f -j0 -z4194304 -tfd -F " + disk}));
            // Partition 5 copies the window of the space's layer exactly, although the new disk
            // could hold a larger one.
            EXPECT_EQ(Listed(disk, 5), std::make_pair(kPart5Start, p5));
        }
        EXPECT_EQ(MdadmCalls(calls), joins);
        KESTSpaceInfoFree(space);
        // The simulated array outlives the fixture's disks.
        ASSERT_EQ(kest::mdsim::Remove(2), 0);
    }
}

TEST_F(HybridDiskInit, ASmallDiskLeavesTheSpacesOwnPartitions)
{
    StorageFixture fixture;
    DiskModel(8);
    WriteSettings("/etc/kestinfo.conf", {{"hostname", "kest"}});
    // The layer takes about half of each 2 TB disk, which leaves room for another one. The new
    // disk, at half a TB, is too small for even this first layer.
    const uint64_t p5 = 1 * kTB / 512;
    for (const char *disk : {"sda", "sdb", "sdc"}) {
        HybridDisk(fixture, disk, 2 * kTB, p5);
    }
    SystemArrays(fixture, {"sda", "sdb", "sdc"}, 8);
    fixture.AddArray(InSyncArray(2, 5, {"sda5", "sdb5", "sdc5"}));
    NewDisk(fixture, "sdd", kTB / 2);
    SPACE_INFO *space = HybridSpace({"/dev/md2"});
    PQLIBSZLIST list = NewList({"/dev/sdd"});
    const SPACE_DISK_INIT_SPEC wanted = {1,      SPACE_DEVICE_TYPE_HYBRID, list, 0, space, nullptr,
                                         nullptr};
    PQLIBSZLIST paths = nullptr;
    SPACE_PARTITION *plan = nullptr;
    Strings calls =
        StandInCallsDuring([&] { ASSERT_EQ(KESTSpaceDiskInit(&wanted, &paths, &plan), 0); });
    ASSERT_NE(plan, nullptr);
    // The first new layer is partition 6 on the space's own disks. The small disk takes no part in
    // it, so the paths name no partition of sdd.
    EXPECT_EQ(plan->partNo, 6);
    EXPECT_EQ(Items(plan->pDisks), (Strings{"/dev/sda", "/dev/sdb", "/dev/sdc"}));
    EXPECT_EQ(Items(paths), (Strings{"/dev/sda6", "/dev/sdb6", "/dev/sdc6"}));
    for (const std::string disk : {"/dev/sda", "/dev/sdb", "/dev/sdc"}) {
        SCOPED_TRACE(disk);
        // These tables do change here, since partition 6 is added. What must not appear is the
        // deletion of the whole table, which would take partition 5 and the space's data with it.
        for (const std::string &line : TableChanges(calls, disk)) {
            EXPECT_EQ(line.find("--fast-delete"), std::string::npos) << line;
        }
        EXPECT_EQ(Listed(disk, 5), std::make_pair(kPart5Start, p5));
        // Partition 6 starts where partition 5 ends, plus the 16096 sectors of room that go before
        // each layer.
        EXPECT_EQ(Listed(disk, 6), std::make_pair(kPart5Start + p5 + 16096, plan->size));
    }
    KESTSpacePartitionListFree(plan);
    QLIBCSzListFree(paths);
    QLIBCSzListFree(list);
    KESTSpaceInfoFree(space);
}

}  // namespace
