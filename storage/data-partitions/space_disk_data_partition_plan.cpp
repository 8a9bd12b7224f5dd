// Planning the data partitions of new disks: one partition or whole disks, the
// layers of a new hybrid space, or the layers disks added to one take.

#include <cstdlib>
#include <memory>

#include "kest_partition.h"
#include "kest_partition_create.h"
#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

using ull = unsigned long long;

// The size and layout arrays come from calloc in KESTSpaceDiskSizeEnum and
// KESTSpaceDiskDataPartitionLayoutGet, so they must go back through free, not delete[].
struct FreeDeleter {
    void operator()(void *p) const { free(p); }
};
using Sizes = std::unique_ptr<SPACE_DISK_SIZE[], FreeDeleter>;
using Layers = std::unique_ptr<SPACE_PARTITION_LAYOUT[], FreeDeleter>;

// A string list is released through its own library call, on whichever return path is taken.
struct ListDeleter {
    void operator()(QLIBSZLIST *list) const { QLIBCSzListFree(list); }
};
using List = std::unique_ptr<QLIBSZLIST, ListDeleter>;

// The sizes of the disks into a new array: their count, or -1.
int EnumSizes(const QLIBSZLIST *disks, int version, Sizes &sizes)
{
    // KESTSpaceDiskSizeEnum refuses a pointer that is not null, so this one must start as null. It
    // is filled only on success, so after a failure sizes holds null.
    SPACE_DISK_SIZE *array = nullptr;
    const int count = KESTSpaceDiskSizeEnum(disks, version, &array);
    sizes.reset(array);
    return count;
}

// A node of the number and size over the disks (names taken from the
// sizes, those selected), appended to the plan: true, or false.
bool AppendNode(SPACE_PARTITION **ppPlan, int partNo, uint64_t size, const SPACE_DISK_SIZE *disks,
                int count)
{
    // The node belongs to this function until the final push, so a failed name push frees it here.
    // Nodes appended earlier stay in the plan, and KESTSpaceDiskDataPartitionPlan frees them when
    // it sees the failure.
    SPACE_PARTITION *node = KESTSpacePartitionListAlloc();
    if (node == nullptr) {
        return false;
    }
    node->partNo = partNo;
    node->size = size;
    for (int i = 0; i < count; ++i) {
        if (QLIBCSzListPush(&node->pDisks, disks[i].szDisk) < 0) {
            KESTSpacePartitionListFree(node);
            return false;
        }
    }
    return KESTSpacePartitionListPush(ppPlan, node) == 0;
}

// One primary partition, or whole disks: a node per disk for arrays that
// stripe or chain, else one node over all disks of the smallest size.
bool PlanSimple(const SPACE_DISK_INIT_SPEC *wanted, int type, int version, SPACE_PARTITION **ppPlan)
{
    // Only this path needs the RAID level; the hybrid paths plan by redundancy instead.
    if (wanted->pRaidLevel == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    Sizes sizes;
    const int count = EnumSizes(wanted->pDisks, version, sizes);
    if (count < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum disk size");
        return false;
    }
    const int partNo = type == SPACE_LAYOUT_PRIMARY ? 3 : SPACE_PARTITION_WHOLE_DISK;
    // RAID0 and linear arrays can use members of unequal size, so each disk keeps its own: disks
    // with 500 and 300 unallocated sectors give two nodes, of 500 and 300.
    if (*wanted->pRaidLevel == RAID_LEVEL_RAID0 || *wanted->pRaidLevel == RAID_LEVEL_LINEAR) {
        for (int i = 0; i < count; ++i) {
            if (!AppendNode(ppPlan, partNo, sizes[i].unallocated, &sizes[i], 1)) {
                return false;
            }
        }
    } else {
        // Other levels need equal members. The first disk seeds the minimum, so 500, 300 and 400
        // give 300 for all three. A primary partition shares its disk with the system partitions
        // and counts unallocated sectors, while a whole disk counts its full size.
        uint64_t smallest = 0;
        for (int i = 0; i < count; ++i) {
            const uint64_t size =
                type == SPACE_LAYOUT_PRIMARY ? sizes[i].unallocated : sizes[i].size;
            smallest = i == 0 || size < smallest ? size : smallest;
        }
        // A single disk with nothing to give brings the minimum to 0 and fails the plan; it is not
        // left out in favour of the others.
        if (smallest == 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to get smallest size of disks");
            QLIB_ERR_SET(QLIB_ERR_NOT_ENOUGH_SPACE);
            return false;
        }
        if (!AppendNode(ppPlan, partNo, smallest, sizes.get(), count)) {
            return false;
        }
    }
    if (*ppPlan == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d null partlist");
        return false;
    }
    return true;
}

// The layers of a new hybrid space over the listed disks.
bool PlanNewLayers(const SPACE_DISK_INIT_SPEC *wanted, int version, SPACE_PARTITION **ppPlan)
{
    Sizes sizes;
    const int count = EnumSizes(wanted->pDisks, version, sizes);
    if (count < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum disk size: %d", count);
        return false;
    }
    // A new space has no disks of its own yet, hence the 0 and the null array. Numbers start at 5,
    // the first logical partition in an MS-DOS table.
    const SPACE_LAYER_REQUEST request = {5,       wanted->redundancy, 0,     count,
                                         nullptr, sizes.get(),        ppPlan};
    if (KESTSpacePartitionPlanLayers(&request) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to decide logical partition from free space, disk count=%d",
                 count);
        return false;
    }
    return true;
}

// The free space past the end of the last layer; 0 when the disk does not
// reach beyond it.
uint64_t PastEnd(const SPACE_DISK_SIZE &disk, uint64_t end)
{
    // end is the last sector in use, so end + 1 sectors are taken: an aligned size of 1500 with an
    // end of 999 leaves 1500 - 1000 = 500. The comparison keeps the unsigned subtraction from
    // wrapping.
    return disk.alignedSize > end ? disk.alignedSize - (end + 1) : 0;
}

// New disks for a hybrid space: the space's layers on each new disk that
// reaches past them, then new layers over the rest of every disk.
bool PlanAddedDisks(const SPACE_DISK_INIT_SPEC *wanted, int version, SPACE_PARTITION **ppPlan)
{
    // The caller picks this path only when pSpace is set. The layers come back ordered by
    // partition number, and the code below relies on that: the last one supplies both the next
    // free number and the end from which free space is measured.
    const SPACE_INFO *space = wanted->pSpace;
    SPACE_PARTITION_LAYOUT *layerArray = nullptr;
    const int layerCount = KESTSpaceDiskDataPartitionLayoutGet(space, &layerArray);
    // Ownership is taken before the count is checked, so each return below releases the array.
    Layers layers(layerArray);
    if (layerCount < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get partition layout of '%s'", space->szSpacePath);
        return false;
    }
    for (int i = 0; i < layerCount; ++i) {
        QLIB_LOG(LOG_DEBUG, "%s:%d PartNo: %d, PartSize: %llu", layers[i].partNo,
                 static_cast<ull>(layers[i].size));
    }

    Sizes added;
    const int addedCount = EnumSizes(wanted->pDisks, version, added);
    if (addedCount < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum disk size");
        return false;
    }
    for (int i = 0; i < addedCount; ++i) {
        QLIB_LOG(LOG_ERR, "%s:%d disk path: %s, disk size: %llu", added[i].szDisk,
                 static_cast<ull>(added[i].size));
    }
    // First the existing layers are repeated on the added disks, with the same number and size, so
    // that the new partitions match the members already there.
    for (int l = 0; l < layerCount; ++l) {
        SPACE_PARTITION *node = KESTSpacePartitionListAlloc();
        if (node == nullptr) {
            return false;
        }
        node->partNo = layers[l].partNo;
        node->size = layers[l].size;
        for (int i = 0; i < addedCount; ++i) {
            // Each pass overwrites the value, so after the loop it holds the space past the last
            // layer, which is what the planning of new layers further down reads.
            added[i].unallocated = PastEnd(added[i], layers[l].end);
            // An aligned size of 1000 just holds a layer that ends at sector 999, with 0 left
            // over; an aligned size of 999 does not, and the disk is left out of this node.
            if (added[i].alignedSize > layers[l].end &&
                QLIBCSzListPush(&node->pDisks, added[i].szDisk) < 0) {
                KESTSpacePartitionListFree(node);
                return false;
            }
        }
        // No added disk reaches the end of this layer, so an empty node would ask for nothing and
        // is not put in the plan.
        if (QLIBCSzListCount(node->pDisks) == 0) {
            KESTSpacePartitionListFree(node);
            continue;
        }
        QLIB_LOG(LOG_ERR, "%s:%d part no: %d, PartSize: %llu", node->partNo,
                 static_cast<ull>(node->size));
        for (int i = 0; i < QLIBCSzListCount(node->pDisks); ++i) {
            QLIB_LOG(LOG_ERR, "%s:%d disk: %s", QLIBCSzListItem(node->pDisks, i));
        }
        KESTSpacePartitionListPush(ppPlan, node);
    }

    // The enumeration gets the address of the pointer and may change it, so the owner takes the
    // list only after the call.
    QLIBSZLIST *diskList = QLIBCSzListAlloc(128);
    const int enumerated = diskList != nullptr ? KESTSpaceDiskEnum(space, &diskList) : -1;
    List spaceDisks(diskList);
    if (enumerated < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum disk of space '%s'", space->szSpacePath);
        return false;
    }
    Sizes own;
    const int ownCount = EnumSizes(spaceDisks.get(), version, own);
    if (ownCount < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum disk size");
        return false;
    }
    const SPACE_PARTITION_LAYOUT &last = layers[layerCount - 1];
    for (int i = 0; i < ownCount; ++i) {
        // The enumeration took off only the reserved area and still counts the existing layers as
        // free. Measuring from the end of the last layer replaces that figure.
        own[i].unallocated = PastEnd(own[i], last.end);
        QLIB_LOG(LOG_ERR, "%s:%d disk path: %s, unalloc sectors: %llu", own[i].szDisk,
                 static_cast<ull>(own[i].unallocated));
    }
    // Only a hybrid space grows by further layers. For another type the plan is complete with the
    // existing layers repeated on the added disks.
    if (space->deviceType != SPACE_DEVICE_TYPE_HYBRID) {
        return true;
    }
    QLIB_LOG(LOG_ERR, "%s:%d startPartNo: %d", last.partNo + 1);
    // Numbering continues after the last layer: if that is partition 7, new ones start at 8. The
    // space's own disks and the added ones are passed apart, each with the space left past that
    // layer.
    const SPACE_LAYER_REQUEST request = {last.partNo + 1, space->redundancy, ownCount, addedCount,
                                         own.get(),       added.get(),       ppPlan};
    if (KESTSpacePartitionPlanLayers(&request) != 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to decide logical partition from unallocated space, disk count=%d",
                 ownCount + addedCount);
        return false;
    }
    return true;
}

// The layout version of the system disks, or the one the listed disks share.
bool LayoutVersion(const SPACE_DISK_INIT_SPEC *wanted, int *pVersion)
{
    // Source 0 follows the system disks; another value asks the listed disks themselves. The
    // version decides how much KESTSpaceDiskSizeEnum holds back for system partitions.
    const int got = wanted->layoutSource == 0
                        ? KESTPartitionSysVersionGet(pVersion)
                        : KESTPartitionLayoutGetByDisk(wanted->pDisks, pVersion);
    if (got != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get layout partition, errno=0x%X", QLIBCErrGet());
        return false;
    }
    return true;
}

}  // namespace

// Settles the layout type, then the layout version, then the plan, since each planner needs both
// earlier results. The two outputs are written only on success, and the caller then owns the plan.
int KESTSpaceDiskDataPartitionPlan(const SPACE_DISK_INIT_SPEC *pSpec, SPACE_PARTITION **ppPlan,
                                   int *pType)
{
    if (pSpec == nullptr || QLIBCSzListCount(pSpec->pDisks) < 1 || ppPlan == nullptr ||
        pType == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int type = 0;
    if (KESTSpaceDiskDataPartitionTypeGet(pSpec->deviceType, pSpec->pRaid, &type) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get disk data partition type");
        return -1;
    }
    int version = 0;
    if (!LayoutVersion(pSpec, &version)) {
        return -1;
    }
    SPACE_PARTITION *plan = nullptr;
    // Stays false for a type that no branch handles, which then fails like a planner error.
    bool planned = false;
    if (type == SPACE_LAYOUT_PRIMARY || type == SPACE_LAYOUT_WHOLE_DISK) {
        planned = PlanSimple(pSpec, type, version, &plan);
    } else if (type == SPACE_LAYOUT_LOGICAL && pSpec->pSpace == nullptr) {
        planned = PlanNewLayers(pSpec, version, &plan);
    } else if (type == SPACE_LAYOUT_LOGICAL) {
        planned = PlanAddedDisks(pSpec, version, &plan);
    }
    // Planners can fail with some nodes already appended, so the partial plan is freed here for
    // all of them.
    if (!planned) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to decide partition layout: %d", type);
        KESTSpacePartitionListFree(plan);
        return -1;
    }
    *ppPlan = plan;
    *pType = type;
    return 0;
}
