// Data-partition arithmetic on records in memory: the reserved area, the
// layout type of a device type, layers over disks of unequal size, and the
// plan list with its member paths.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "kest_space_disk.h"
#include "qlib_err.h"

namespace {

// Sizes are in sectors of 512 bytes: 1 GiB is 1073741824 / 512 = 2097152 of them, and 1 MiB is
// 2048.
constexpr uint64_t kGiBSectors = 2097152;
constexpr uint64_t kMiBSectors = 2048;

SPACE_DISK_SIZE Disk(const char *name, uint64_t unallocated)
{
    SPACE_DISK_SIZE disk = {};
    snprintf(disk.szDisk, sizeof disk.szDisk, "%s", name);
    // All three sizes get the same value, so a case describes a disk by its free area alone.
    disk.size = disk.alignedSize = disk.unallocated = unallocated;
    return disk;
}

// A plan node copied into plain values, so that a whole plan can be compared with one EXPECT_EQ,
// which uses the operator below.
struct Layer {
    int partNo;
    uint64_t size;
    std::vector<std::string> disks;
    bool operator==(const Layer &o) const
    {
        return partNo == o.partNo && size == o.size && disks == o.disks;
    }
};

// GoogleTest finds this function through the namespace of Layer and uses it to print a layer when
// a comparison fails.
void PrintTo(const Layer &layer, std::ostream *out)
{
    *out << "p" << layer.partNo << " of " << layer.size << " on";
    for (const std::string &disk : layer.disks) {
        *out << " " << disk;
    }
}

// Follows pNext from the head and copies each node, so the plan stays the caller's to free. A null
// plan gives an empty vector, which is how the cases below express that no layer was made.
std::vector<Layer> Layers(const SPACE_PARTITION *plan)
{
    std::vector<Layer> layers;
    for (; plan != nullptr; plan = plan->pNext) {
        Layer layer{plan->partNo, plan->size, {}};
        for (int i = 0; i < QLIBCSzListCount(plan->pDisks); ++i) {
            layer.disks.push_back(QLIBCSzListItem(plan->pDisks, i));
        }
        layers.push_back(layer);
    }
    return layers;
}

TEST(SpaceReservedSize, SystemAreaLayerRoomAndAlignment)
{
    // A request holds a pointer to its layout number, so the numbers need variables that outlive
    // the table.
    const int v1 = 1, v2 = 2, v6 = 6, v7 = 7, v3 = 3;
    // The flags add up independently. The alignment part is the size modulo 32: 1000000033 leaves
    // 1, so layout 2 gives 6281415 + 1 = 6281416, and 100 leaves 4 when all three flags are set.
    const struct {
        const char *what;
        SPACE_RESERVED_SIZE request;
        uint64_t reserved;
    } cases[] = {
        {"layout 1", {SPACE_RESERVED_SYSTEM, 0, &v1}, 2634660},
        {"layout 2", {SPACE_RESERVED_SYSTEM, 0, &v2}, 6281415},
        {"layout 6", {SPACE_RESERVED_SYSTEM, 0, &v6}, 9430155},
        {"layout 7", {SPACE_RESERVED_SYSTEM, 0, &v7}, 9437184},
        {"any other layout", {SPACE_RESERVED_SYSTEM, 0, &v3}, 9437184},
        {"system and the remainder",
         {SPACE_RESERVED_SYSTEM | SPACE_RESERVED_ALIGN, 1000000033, &v2},
         6281416},
        {"a whole multiple has no remainder", {SPACE_RESERVED_ALIGN, 1000000000, nullptr}, 0},
        {"a 64-bit size", {SPACE_RESERVED_ALIGN, (1ull << 40) + 31, nullptr}, 31},
        {"the room of a layer", {SPACE_RESERVED_LAYER, 0, nullptr}, 16096},
        {"all three", {7, 100, &v7}, 9437184 + 16096 + 4},
        {"nothing asked", {0, 0, nullptr}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KESTSpaceDiskReservedSizeGet(&c.request), c.reserved);
    }
    // Alignment cannot be worked out without a size. As 0 is also a valid answer for a whole
    // multiple of 32, only the error code tells the two apart, and it is cleared first so that an
    // older error cannot satisfy the check.
    const SPACE_RESERVED_SIZE noSize = {SPACE_RESERVED_ALIGN, 0, nullptr};
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTSpaceDiskReservedSizeGet(&noSize), 0u);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTSpaceDiskReservedSizeGet(nullptr), 0u);
}

TEST(SpaceLayoutType, ByDeviceTypeAndArray)
{
    RAID_INFO md101 = {};
    md101.mdNum = 101;
    RAID_INFO md100 = {};
    md100.mdNum = 100;
    // Only the mixed device type depends on the array: md101 gives whole disks and md100 a primary
    // partition. The other types are asked with a null array, and a device type of 0 falls back to
    // primary.
    const struct {
        int deviceType;
        const RAID_INFO *raid;
        int type;
    } cases[] = {
        {SPACE_DEVICE_TYPE_HYBRID, nullptr, SPACE_LAYOUT_LOGICAL},
        {SPACE_DEVICE_TYPE_EBOX, nullptr, SPACE_LAYOUT_WHOLE_DISK},
        {SPACE_DEVICE_TYPE_EBOX_MIXED, &md101, SPACE_LAYOUT_WHOLE_DISK},
        {SPACE_DEVICE_TYPE_EBOX_MIXED, &md100, SPACE_LAYOUT_PRIMARY},
        {SPACE_DEVICE_TYPE_CUSTOM, nullptr, SPACE_LAYOUT_PRIMARY},
        {SPACE_DEVICE_TYPE_MULTIPLE, nullptr, SPACE_LAYOUT_PRIMARY},
        {0, nullptr, SPACE_LAYOUT_PRIMARY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.deviceType);
        // A value that is none of the expected types, so a call that returns 0 without setting the
        // type is noticed.
        int type = -9;
        ASSERT_EQ(KESTSpaceDiskDataPartitionTypeGet(c.deviceType, c.raid, &type), 0);
        EXPECT_EQ(type, c.type);
    }
    int type = -9;
    // The mixed type cannot be decided without its array, so the call fails and leaves the output
    // as it was.
    EXPECT_EQ(KESTSpaceDiskDataPartitionTypeGet(SPACE_DEVICE_TYPE_EBOX_MIXED, nullptr, &type), -1);
    EXPECT_EQ(type, -9);
    EXPECT_EQ(KESTSpaceDiskDataPartitionTypeGet(SPACE_DEVICE_TYPE_HYBRID, nullptr, nullptr), -1);
}

TEST(SpaceLayers, OneLayerPerSmallestFreeArea)
{
    const uint64_t g2000 = 2000 * kGiBSectors;
    const uint64_t g3000 = 3000 * kGiBSectors;
    // Each layer uses up the smallest free area, and the rest of a disk is its difference from
    // that. With 2000 and 3000 GiB the rest is 2097152000 sectors: 130541 cylinders make
    // 2097141165, a multiple of 32 makes 2097141152, and less 16096 that is 2097125056. A rest
    // left on one disk only makes no further layer, yet a disk that is the only one with free room
    // from the start gets its layer. Too few disks for the redundancy give an empty plan, not an
    // error.
    const struct {
        const char *what;
        int redundancy;
        std::vector<SPACE_DISK_SIZE> space, added;
        std::vector<Layer> layers;
    } cases[] = {
        {"one disk: whole cylinders, a multiple of 32, less the room",
         1,
         {},
         {Disk("/dev/sda", 1000000000)},
         {{5, 999981952, {"/dev/sda"}}}},
        {"2000, 3000 and 3000 GiB",
         1,
         {},
         {Disk("/dev/sda", g2000), Disk("/dev/sdb", g3000), Disk("/dev/sdc", g3000)},
         {{5, 4194282272, {"/dev/sda", "/dev/sdb", "/dev/sdc"}},
          {6, 2097125056, {"/dev/sdb", "/dev/sdc"}}}},
        {"what is left under 1 GiB takes no part",
         1,
         {},
         {Disk("/dev/sda", g2000), Disk("/dev/sdb", g2000 + 1023 * kMiBSectors),
          Disk("/dev/sdc", g3000)},
         {{5, 4194282272, {"/dev/sda", "/dev/sdb", "/dev/sdc"}}}},
        {"exactly 1 GiB left still counts",
         1,
         {},
         {Disk("/dev/sda", g2000 + kGiBSectors), Disk("/dev/sdb", g2000 + kGiBSectors),
          Disk("/dev/sdc", g2000)},
         {{5, 4194282272, {"/dev/sda", "/dev/sdb", "/dev/sdc"}},
          {6, 2072352, {"/dev/sda", "/dev/sdb"}}}},
        {"redundancy 2 needs four disks",
         2,
         {},
         {Disk("/dev/sda", g2000), Disk("/dev/sdb", g2000), Disk("/dev/sdc", g2000)},
         {}},
        {"redundancy 2 over four",
         2,
         {},
         {Disk("/dev/sda", g2000), Disk("/dev/sdb", g2000), Disk("/dev/sdc", g2000),
          Disk("/dev/sdd", g3000)},
         {{5, 4194282272, {"/dev/sda", "/dev/sdb", "/dev/sdc", "/dev/sdd"}}}},
        {"space disks first, full ones left out",
         1,
         {Disk("/dev/sda", 0), Disk("/dev/sdb", g2000)},
         {Disk("/dev/sdc", g3000)},
         {{7, 4194282272, {"/dev/sdb", "/dev/sdc"}}}},
        {"no free space at all", 1, {Disk("/dev/sda", 0)}, {Disk("/dev/sdb", 0)}, {}},
        {"one disk left of several",
         1,
         {Disk("/dev/sda", 0)},
         {Disk("/dev/sdb", 1000000000)},
         {{7, 999981952, {"/dev/sdb"}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SPACE_DISK_SIZE> space = c.space, added = c.added;
        SPACE_PARTITION *plan = nullptr;
        // The caller chooses the first partition number and later layers count up from it. Cases
        // with space disks start at 7 to show that the number is taken from the request.
        const SPACE_LAYER_REQUEST request = {c.space.empty() ? 5 : 7,
                                             c.redundancy,
                                             static_cast<int>(space.size()),
                                             static_cast<int>(added.size()),
                                             space.data(),
                                             added.data(),
                                             &plan};
        ASSERT_EQ(KESTSpacePartitionPlanLayers(&request), 0);
        EXPECT_EQ(Layers(plan), c.layers);
        KESTSpacePartitionListFree(plan);
        // The caller's sizes are read, not used up.
        for (size_t i = 0; i < added.size(); ++i) {
            EXPECT_EQ(added[i].unallocated, c.added[i].unallocated);
        }
    }
}

TEST(SpaceLayers, RefusedRequestsLeaveThePlan)
{
    std::vector<SPACE_DISK_SIZE> disks = {Disk("/dev/sda", 1000000000),
                                          Disk("/dev/sdb", 1000000000)};
    // The plan already holds a node, so a refused request that appended to it, replaced it or
    // freed it would show in the comparison below.
    SPACE_PARTITION *plan = KESTSpacePartitionListAlloc();
    plan->partNo = 5;
    const struct {
        const char *what;
        SPACE_LAYER_REQUEST request;
    } cases[] = {
        {"redundancy 3", {5, 3, 0, 2, nullptr, disks.data(), &plan}},
        {"redundancy 0 over two disks", {5, 0, 0, 2, nullptr, disks.data(), &plan}},
        {"first partition 0", {0, 1, 0, 2, nullptr, disks.data(), &plan}},
        {"a count without its disks", {5, 1, 1, 2, nullptr, disks.data(), &plan}},
        {"a negative count", {5, 1, -1, 2, disks.data(), disks.data(), &plan}},
        {"no plan", {5, 1, 0, 2, nullptr, disks.data(), nullptr}},
        {"one disk too small for a layer", {5, 1, 0, 1, nullptr, disks.data(), &plan}},
    };
    // The requests point into this vector, so the change reaches them although they were built
    // earlier; resizing it would leave those pointers dangling. 16065 sectors round down to 16064,
    // which is 32 short of the 16096 of room.
    disks[0].unallocated = 16065;  // one cylinder: nothing left once the room is taken
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KESTSpacePartitionPlanLayers(&c.request), -1);
        EXPECT_EQ(Layers(plan), (std::vector<Layer>{{5, 0, {}}}));
    }
    EXPECT_EQ(KESTSpacePartitionPlanLayers(nullptr), -1);
    KESTSpacePartitionListFree(plan);
}

TEST(SpacePartitionList, PushDumpAndFree)
{
    SPACE_PARTITION *plan = nullptr;
    // The nodes cover how a member path is built: a bare "sdb" gains "/dev/", a partition number
    // of -1 names the disk itself, and two-letter disks and two-digit partitions are joined as
    // they are.
    const struct {
        int partNo;
        std::vector<const char *> disks;
    } nodes[] = {
        {5, {"/dev/sda", "/dev/sdb"}}, {6, {"sdb"}}, {-1, {"/dev/sdc"}}, {15, {"/dev/sdaa"}}};
    for (const auto &n : nodes) {
        SPACE_PARTITION *node = KESTSpacePartitionListAlloc();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->partNo, 0);
        EXPECT_EQ(node->size, 0u);
        EXPECT_EQ(node->pNext, nullptr);
        node->partNo = n.partNo;
        for (const char *disk : n.disks) {
            QLIBCSzListPush(&node->pDisks, disk);
        }
        // A pushed node belongs to the plan and goes with it in the single free at the end.
        ASSERT_EQ(KESTSpacePartitionListPush(&plan, node), 0);
    }
    PQLIBSZLIST paths = QLIBCSzListAlloc(128);
    // An entry from before the call shows that the dump appends to the list instead of replacing
    // it.
    QLIBCSzListPush(&paths, "kept");
    ASSERT_EQ(KESTSpacePartitionDump2List(plan, &paths), 0);
    std::vector<std::string> dumped;
    for (int i = 0; i < QLIBCSzListCount(paths); ++i) {
        dumped.push_back(QLIBCSzListItem(paths, i));
    }
    // Paths follow the order in which nodes were pushed and, within a node, the order of its
    // disks.
    EXPECT_EQ(dumped, (std::vector<std::string>{"kept", "/dev/sda5", "/dev/sdb5", "/dev/sdb6",
                                                "/dev/sdc", "/dev/sdaa15"}));

    PQLIBSZLIST none = nullptr;
    // The dump does not create a missing list: the caller has to allocate it first.
    EXPECT_EQ(KESTSpacePartitionDump2List(plan, &none), -1);
    EXPECT_EQ(KESTSpacePartitionDump2List(nullptr, &paths), -1);
    EXPECT_EQ(KESTSpacePartitionDump2List(plan, nullptr), -1);
    EXPECT_EQ(KESTSpacePartitionListPush(&plan, nullptr), -1);
    // The refused push takes no ownership, so the plan is still freed here, and only once.
    EXPECT_EQ(KESTSpacePartitionListPush(nullptr, plan), -1);
    QLIBCSzListFree(paths);
    KESTSpacePartitionListFree(plan);
    // Freeing a null plan is allowed, so callers can free without checking whether a plan was
    // made.
    KESTSpacePartitionListFree(nullptr);
}

}  // namespace
