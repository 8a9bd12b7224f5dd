// Data-partition plans over the fixture's disks: disk sizes (also as high
// availability offers them), the layers a space has, and the plans of each
// layout, for new spaces and for disks added to a hybrid one.

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_space_disk.h"
#include "qlib_err.h"
#include "storage/raid_builders.h"
#include "storage/space_disk_fixture.h"
#include "support/storage/disk_fixture.h"
#include "support/stand-ins/ha_library.h"
#include "support/harness/syslog_capture.h"

using namespace kest::test;

namespace {

using Strings = std::vector<std::string>;

// A plain copy of one plan entry. With its equality operator, whole plans can be compared as
// vectors, including the order of entries and of the disks within them.
struct Node {
    int partNo;
    uint64_t size;
    Strings disks;
    bool operator==(const Node &o) const
    {
        return partNo == o.partNo && size == o.size && disks == o.disks;
    }
};

// GoogleTest finds this by its name and argument type and uses it when a comparison fails, so the
// message shows partition number, sectors and disks instead of raw bytes.
void PrintTo(const Node &node, std::ostream *out)
{
    *out << "p" << node.partNo << " of " << node.size << " on";
    for (const std::string &disk : node.disks) {
        *out << " " << disk;
    }
}

std::vector<Node> Nodes(const SPACE_PARTITION *plan)
{
    // Follows the linked list from its head and keeps its order. A null plan gives an empty
    // vector.
    std::vector<Node> nodes;
    for (; plan != nullptr; plan = plan->pNext) {
        nodes.push_back({plan->partNo, plan->size, Items(plan->pDisks)});
    }
    return nodes;
}

// The sectors a disk of `bytes` leaves for data under layout 7.
uint64_t Unallocated(uint64_t bytes)
{
    // The part past the last multiple of 32 sectors is dropped: 16 GiB plus 5 sectors leaves as
    // much as 16 GiB. The disk must be larger than the system area, or the unsigned subtraction
    // wraps.
    const uint64_t sectors = bytes / 512;
    return sectors - kExtendedStart - sectors % 32;
}

// The size of a logical partition over a free area.
uint64_t Usable(uint64_t area)
{
    // Evaluated left to right: round down to a multiple of 16065, then of 32, then take off 16096.
    // An area of 100000 gives 96390, then 96384, then 80288. Areas too small for the last step
    // would wrap.
    return area / 16065 * 16065 / 32 * 32 - 16096;
}

// The call returns the number of disks and fills an array that the caller frees. Entries follow
// the order of the list.
TEST(SpaceDiskSize, SizesAlignedAndLeftForData)
{
    StorageFixture fixture;
    DiskModel();
    // Five sectors past a multiple of 32, so the raw size and the aligned size differ.
    fixture.AddDisk("sda", 16 * kGiB + 512 * 5);
    fixture.AddDisk("sdb", 4 * kGiB);  // smaller than the system area
    PQLIBSZLIST disks = NewList({"/dev/sda", "/dev/sdb"});
    SPACE_DISK_SIZE *sizes = nullptr;
    ASSERT_EQ(KESTSpaceDiskSizeEnum(disks, 7, &sizes), 2);
    EXPECT_STREQ(sizes[0].szDisk, "/dev/sda");
    EXPECT_EQ(sizes[0].size, 16 * kSectorsPerGiB + 5);
    EXPECT_EQ(sizes[0].alignedSize, 16 * kSectorsPerGiB);
    EXPECT_EQ(sizes[0].unallocated, 16 * kSectorsPerGiB - kExtendedStart);
    EXPECT_EQ(sizes[1].size, 4 * kSectorsPerGiB);
    // The size minus the system area would be negative here; the result is 0 and does not wrap to
    // a huge unsigned number.
    EXPECT_EQ(sizes[1].unallocated, 0u);
    free(sizes);

    // Under layout 1 the system area is smaller.
    sizes = nullptr;
    ASSERT_EQ(KESTSpaceDiskSizeEnum(disks, 1, &sizes), 2);
    // For 4 GiB that is 8388608 - 2634660 = 5753948 sectors, so the same disk has room under
    // layout 1 but none under layout 7.
    EXPECT_EQ(sizes[1].unallocated, 4 * kSectorsPerGiB - 2634660);

    // The caller's array must be empty; a missing disk fails the whole.
    EXPECT_EQ(KESTSpaceDiskSizeEnum(disks, 7, &sizes), -1);
    free(sizes);
    // Cleared so that the next failure comes from the missing disk and not from the check for an
    // empty array.
    sizes = nullptr;
    QLIBCSzListPush(&disks, "/dev/sdc");
    EXPECT_EQ(KESTSpaceDiskSizeEnum(disks, 7, &sizes), -1);
    EXPECT_EQ(sizes, nullptr);
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "space_disk_size_enum.cpp:%d failed to get disk '/dev/sdc' size"));
    QLIBCSzListFree(disks);
}

// The offered size counts only when it is smaller than the disk and not zero. Of 10, 20 and 0 GiB
// offered for a 16 GiB disk, just the first lowers the size; the others leave 16 GiB.
TEST(SpaceDiskSize, HighAvailabilityOffersLess)
{
    StorageFixture fixture;
    DiskModel();
    fixture.AddDisk("sda", 16 * kGiB);
    // This marker makes the enumeration ask the high-availability library; it needs no content.
    WriteFile("/tmp/.ha.running", "");
    const struct {
        uint64_t offered;
        uint64_t size;
    } cases[] = {{10 * kSectorsPerGiB, 10 * kSectorsPerGiB},
                 {20 * kSectorsPerGiB, 16 * kSectorsPerGiB},
                 {0, 16 * kSectorsPerGiB}};
    PQLIBSZLIST disks = NewList({"/dev/sda"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offered);
        HaLibrary library;
        library.partitionSizes = {{0, c.offered}};
        InstallHaLibrary(library);
        // Events pile up over the cases, so the count so far marks where this case's own events
        // begin.
        const size_t before = HaLibraryEvents().size();
        SPACE_DISK_SIZE *sizes = nullptr;
        ASSERT_EQ(KESTSpaceDiskSizeEnum(disks, 7, &sizes), 1);
        EXPECT_EQ(sizes[0].size, c.size);
        EXPECT_EQ(sizes[0].unallocated, c.size - kExtendedStart);
        free(sizes);
        const Strings events = HaLibraryEvents();
        // The library is loaded and unloaded again within one enumeration, even when its answer is
        // not used.
        EXPECT_EQ(
            Strings(events.begin() + static_cast<long>(before), events.end()),
            (Strings{"load", "HAEnvPathInit", "KESTHAGetPartitionSize /dev/sda 0", "unload"}));
    }
    // Written by the first case: 16 GiB are 33554432 sectors and 10 GiB are 20971520.
    EXPECT_TRUE(SyslogLike(
        LOG_ERR, "space_disk_size_enum.cpp:%d Change the ullDiskSize from 33554432 => 20971520."));
    QLIBCSzListFree(disks);
}

// There are as many slots as arrays, and partition 5 takes the first. Two arrays thus allow 5 and
// 6. A 7 lies past the end, and 3 falls into the same slot as 5.
TEST(SpaceDiskLayers, OneSlotPerArrayByPartitionNumber)
{
    DiskModel();
    for (const char *disk : {"/dev/sda", "/dev/sdb"}) {
        MakeDiskImage(disk, 64 * kGiB);
        WriteMsdosTable(disk, {true,
                               {{1, 256, 4980480, 0xfd},
                                {2, 4980736, 4194304, 0xfd},
                                {3, kExtendedStart, 100000000, 0x0f},
                                {5, kPart5Start, 20000000, 0xfd},
                                {6, 29469376, 30000000, 0xfd},
                                {7, 59485472, 1000000, 0xfd}}});
    }
    const struct {
        const char *what;
        // In the last case three arrays give slots for 5 to 7, so 8 would not fit either. The
        // expected message is about its size, so the size is looked up before the slot is checked.
        std::vector<int> parts;  // one array per number, on sda then sdb
        int count;
        std::vector<SPACE_PARTITION_LAYOUT> layers;
        const char *log;
    } cases[] = {
        {"5 and 6, listed out of order",
         {6, 5},
         2,
         {{5, kPart5Start, kPart5Start + 20000000 - 1, 20000000},
          {6, 29469376, 29469376 + 30000000 - 1, 30000000}},
         nullptr},
        {"5 and 7: no slot for 7",
         {5, 7},
         -1,
         {},
         "space_disk_data_partition_layout_get.cpp:%d Bad partition number: 7"},
        {"3 and 5 in one slot",
         {3, 5},
         -1,
         {},
         "space_disk_data_partition_layout_get.cpp:%d Bad partition number: 5"},
        {"a system partition",
         {2},
         -1,
         {},
         "space_disk_data_partition_layout_get.cpp:%d Bad partition number: 2"},
        {"a partition the disk lacks",
         {5, 6, 8},
         -1,
         {},
         "space_disk_data_partition_layout_get.cpp:%d Failed to get partition '/dev/sda8' size"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SPACE_INFO *space = HybridSpace({});
        for (int part : c.parts) {
            std::string a = "/dev/sda" + std::to_string(part),
                        b = "/dev/sdb" + std::to_string(part);
            // The arrays may share a name here, because the layers are worked out from the
            // partition numbers of their members.
            KESTRaidListPush(&space->pRaidList,
                             Array("/dev/md2", RAID_LEVEL_RAID1,
                                   {{a.c_str(), RAID_DISK_NORMAL}, {b.c_str(), RAID_DISK_NORMAL}}));
        }
        // Comes after the pushes because it needs a first array to write to.
        space->pRaidList->refCount = 1;
        SPACE_PARTITION_LAYOUT *layers = nullptr;
        // An assertion, since the loop below reads as many entries as the case expects.
        ASSERT_EQ(KESTSpaceDiskDataPartitionLayoutGet(space, &layers), c.count);
        for (size_t i = 0; i < c.layers.size(); ++i) {
            EXPECT_EQ(layers[i].partNo, c.layers[i].partNo);
            EXPECT_EQ(layers[i].start, c.layers[i].start);
            EXPECT_EQ(layers[i].end, c.layers[i].end);
            EXPECT_EQ(layers[i].size, c.layers[i].size);
        }
        if (c.log != nullptr) {
            // A failure leaves nothing for the caller to free, even when some partitions had
            // already been accepted.
            EXPECT_EQ(layers, nullptr);
            EXPECT_TRUE(SyslogLike(LOG_ERR, c.log));
        }
        free(layers);
        KESTSpaceInfoFree(space);
    }
    // A space without arrays is an error, not a result of zero layers.
    SPACE_INFO *none = HybridSpace({});
    SPACE_PARTITION_LAYOUT *layers = nullptr;
    EXPECT_EQ(KESTSpaceDiskDataPartitionLayoutGet(none, &layers), -1);
    EXPECT_TRUE(SyslogLike(
        LOG_ERR, "space_disk_data_partition_layout_get.cpp:%d Space '/volume1' has no RAID"));
    KESTSpaceInfoFree(none);
}

// Device type, level and target array together choose the layout. RAID 5 takes one size that fits
// the smallest disk, RAID 0 and linear use each disk in full, and a hybrid space is cut into
// layers.
TEST(SpaceDiskPlan, NewSpacesByLayout)
{
    StorageFixture fixture;
    DiskModel();
    fixture.AddDisk("sda", 20 * kGiB);
    fixture.AddDisk("sdb", 16 * kGiB);
    fixture.AddDisk("sdc", 24 * kGiB);
    fixture.AddDisk("sdd", 4 * kGiB);  // smaller than the system area
    const Strings three = {"/dev/sda", "/dev/sdb", "/dev/sdc"};
    const int raid5 = RAID_LEVEL_RAID5, raid0 = RAID_LEVEL_RAID0, linear = RAID_LEVEL_LINEAR;
    RAID_INFO md101 = {};
    // For a mixed unit the number of the target array decides: with 101 it takes whole disks, with
    // 2 it gets partition 3 like an ordinary space.
    md101.mdNum = 101;
    RAID_INFO md2 = {};
    md2.mdNum = 2;
    const uint64_t u16 = Unallocated(16 * kGiB), u20 = Unallocated(20 * kGiB),
                   u24 = Unallocated(24 * kGiB);
    const struct {
        const char *what;
        int deviceType;
        Strings disks;
        // Null where there is no target array or no level; the hybrid case plans without either.
        const RAID_INFO *raid;
        const int *level;
        int type;
        // A partition number of -1 stands for a whole disk, whose size then includes the system
        // area.
        std::vector<Node> plan;
    } cases[] = {
        {"raid5: partition 3 on all, of the smallest",
         SPACE_DEVICE_TYPE_CUSTOM,
         three,
         nullptr,
         &raid5,
         SPACE_LAYOUT_PRIMARY,
         {{3, u16, three}}},
        {"raid0: a partition of its own on each",
         0,
         three,
         nullptr,
         &raid0,
         SPACE_LAYOUT_PRIMARY,
         {{3, u20, {"/dev/sda"}}, {3, u16, {"/dev/sdb"}}, {3, u24, {"/dev/sdc"}}}},
        {"linear alike",
         0,
         {"/dev/sdc"},
         nullptr,
         &linear,
         SPACE_LAYOUT_PRIMARY,
         {{3, u24, {"/dev/sdc"}}}},
        {"an old expansion unit: whole disks of the smallest",
         SPACE_DEVICE_TYPE_EBOX,
         three,
         nullptr,
         &raid5,
         SPACE_LAYOUT_WHOLE_DISK,
         {{-1, 16 * kSectorsPerGiB, three}}},
        {"a mixed unit above md100: whole disks",
         SPACE_DEVICE_TYPE_EBOX_MIXED,
         three,
         &md101,
         &raid5,
         SPACE_LAYOUT_WHOLE_DISK,
         {{-1, 16 * kSectorsPerGiB, three}}},
        {"a mixed unit on md2: partition 3",
         SPACE_DEVICE_TYPE_EBOX_MIXED,
         three,
         &md2,
         &raid5,
         SPACE_LAYOUT_PRIMARY,
         {{3, u16, three}}},
        {"hybrid: layers, none on a disk without room",
         SPACE_DEVICE_TYPE_HYBRID,
         {"/dev/sdd", "/dev/sda", "/dev/sdb", "/dev/sdc"},
         nullptr,
         nullptr,
         SPACE_LAYOUT_LOGICAL,
         // What sdc keeps past the second layer is its own: no layer of one disk.
         {{5, Usable(u16), three}, {6, Usable(u20 - u16), {"/dev/sda", "/dev/sdc"}}}},
    };
    // In the hybrid case sdd is passed over without failing the plan. The second layer covers the
    // 4 GiB that sda and sdc have beyond sdb: 8388608 sectors, of which Usable leaves 8369824.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PQLIBSZLIST disks = NewList(c.disks);
        // The leading 1 is the redundancy, the number of disks a hybrid space can lose.
        const SPACE_DISK_INIT_SPEC wanted = {1, c.deviceType, disks, 0, nullptr, c.raid, c.level};
        SPACE_PARTITION *plan = nullptr;
        int type = 0;
        ASSERT_EQ(KESTSpaceDiskDataPartitionPlan(&wanted, &plan, &type), 0);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(Nodes(plan), c.plan);
        KESTSpacePartitionListFree(plan);
        QLIBCSzListFree(disks);
    }
}

// Each refusal returns -1, leaves both outputs as they were and logs its reasons. Unlike in a
// hybrid plan, a disk without room is fatal for RAID 5, since one size has to fit every disk.
TEST(SpaceDiskPlan, RefusedPlans)
{
    StorageFixture fixture;
    DiskModel();
    fixture.AddDisk("sda", 20 * kGiB);
    fixture.AddDisk("sdd", 4 * kGiB);
    const int raid5 = RAID_LEVEL_RAID5;
    const struct {
        const char *what;
        int deviceType;
        Strings disks;
        const int *level;
        Strings logs;
    } cases[] = {
        {"one node over a disk without room",
         0,
         {"/dev/sda", "/dev/sdd"},
         &raid5,
         {"space_disk_data_partition_plan.cpp:%d failed to get smallest size of disks",
          "space_disk_data_partition_plan.cpp:%d failed to decide partition layout: 1"}},
        {"no level for partition 3",
         0,
         {"/dev/sda"},
         nullptr,
         {"space_disk_data_partition_plan.cpp:%d failed to decide partition layout: 1"}},
        {"a missing disk",
         SPACE_DEVICE_TYPE_HYBRID,
         {"/dev/sda", "/dev/sdx"},
         nullptr,
         {"space_disk_data_partition_plan.cpp:%d Failed to enum disk size: -1",
          "space_disk_data_partition_plan.cpp:%d failed to decide partition layout: 2"}},
        {"redundancy 3",
         SPACE_DEVICE_TYPE_HYBRID,
         {"/dev/sda", "/dev/sda"},
         nullptr,
         {"space_partition_plan_layers.cpp:%d redundant disk count (3) should be 1 or 2",
          "space_partition_plan_layers.cpp:%d No redundant disk specified",
          "space_disk_data_partition_plan.cpp:%d Failed to decide logical partition from free space, disk count=2"}},
        {"no disk", 0, {}, &raid5, {"space_disk_data_partition_plan.cpp:%d Bad parameters"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PQLIBSZLIST disks = NewList(c.disks);
        // All cases ask for redundancy 3, but the value is complained about only in the hybrid
        // case whose disks can be measured. The others fail earlier or do not use it.
        const SPACE_DISK_INIT_SPEC wanted = {3, c.deviceType, disks, 0, nullptr, nullptr, c.level};
        SPACE_PARTITION *plan = nullptr;
        // A value that no layout has, so any write to the output on failure would show.
        int type = -9;
        EXPECT_EQ(KESTSpaceDiskDataPartitionPlan(&wanted, &plan, &type), -1);
        EXPECT_EQ(plan, nullptr);
        EXPECT_EQ(type, -9);
        for (const std::string &log : c.logs) {
            EXPECT_TRUE(SyslogLike(LOG_ERR, log)) << log;
        }
        QLIBCSzListFree(disks);
    }
}

}  // namespace
