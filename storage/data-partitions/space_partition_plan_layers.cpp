/*
 * Cuts the free space of a set of disks into layers, each a partition of one number and size on
 * several disks, and appends a node per layer to the caller's plan. Disks with free space are
 * copied to a work array, and PlanSeveral uses up that copy layer by layer; a lone disk gets one
 * partition over its free area. The caller's disk records stay unchanged. Sizes are in sectors.
 */
#include <memory>
#include <cstdlib>

#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

using ull = unsigned long long;

constexpr uint64_t kCylinder = 16065;
// A disk with less free space than this takes part in no further layer.
constexpr uint64_t kSmallestLayer = 2097152;  // 1 GiB

struct FreeDeleter {
    void operator()(void *p) const { free(p); }
};
using WorkArray = std::unique_ptr<SPACE_DISK_SIZE[], FreeDeleter>;

// The size of a logical partition over a free area: whole cylinders, a
// multiple of 32, less the room in front of it; 0 when nothing is left.
uint64_t UsableSize(uint64_t area)
{
    const SPACE_RESERVED_SIZE layer = {SPACE_RESERVED_LAYER, 0, nullptr};
    const uint64_t overhead = KESTSpaceDiskReservedSizeGet(&layer);
    // For example, 2097152 sectors hold 130 whole cylinders, or 2088450 sectors, which round down
    // to 2088448 as a multiple of 32.
    const uint64_t aligned = area / kCylinder * kCylinder / 32 * 32;
    // Compared before subtracting, as the unsigned difference would wrap to a huge size.
    return aligned > overhead ? aligned - overhead : 0;
}

// A disk array may be null when its count is 0. The redundancy is not looked at here, as only
// PlanSeveral needs it.
bool BadRequest(const SPACE_LAYER_REQUEST *r)
{
    return r == nullptr || r->firstPartNo < 1 || r->spaceDiskCount < 0 || r->newDiskCount < 0 ||
           (r->spaceDiskCount > 0 && r->pSpaceDisks == nullptr) ||
           (r->newDiskCount > 0 && r->pNewDisks == nullptr) || r->ppPlan == nullptr;
}

// A new node of the number and size, or null.
SPACE_PARTITION *NewNode(int partNo, uint64_t size)
{
    SPACE_PARTITION *node = KESTSpacePartitionListAlloc();
    if (node != nullptr) {
        node->partNo = partNo;
        node->size = size;
    }
    return node;
}

// The layers over several disks, each on every disk that still has room.
int PlanSeveral(SPACE_DISK_SIZE *disks, int total, int redundancy, int partNo,
                SPACE_PARTITION **ppPlan)
{
    // The fewest disks a layer may span: 2 with one redundant disk, 4 with two.
    int least = 0;
    if (redundancy == 1) {
        least = 2;
    } else if (redundancy == 2) {
        least = 4;
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d redundant disk count (%d) should be 1 or 2", redundancy);
        QLIB_LOG(LOG_ERR, "%s:%d No redundant disk specified");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Counts the disks whose unallocated is not 0. The caller has dropped the empty ones, so it
    // starts at total, and each place that brings a disk to 0 must lower it exactly once.
    int left = total;
    while (left >= least) {
        for (int i = 0; i < total; ++i) {
            // Testing for 0 first keeps a disk already used up from being counted off again.
            if (disks[i].unallocated != 0 && disks[i].unallocated < kSmallestLayer) {
                disks[i].unallocated = 0;
                --left;
            }
        }
        if (left < least) {
            break;
        }
        uint64_t smallest = 0;
        for (int i = 0; i < total; ++i) {
            QLIB_LOG(LOG_DEBUG, "%s:%d disk: %s, unalloc: %llu", disks[i].szDisk,
                     static_cast<ull>(disks[i].unallocated));
            if (disks[i].unallocated != 0 && (smallest == 0 || disks[i].unallocated < smallest)) {
                smallest = disks[i].unallocated;
            }
        }
        if (smallest == 0) {
            break;
        }
        const uint64_t size = UsableSize(smallest);
        if (size == 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to caculate reserved size %llu",
                     static_cast<ull>(smallest));
            QLIB_ERR_SET(QLIB_ERR_NOT_ENOUGH_SPACE);
            return -1;
        }
        SPACE_PARTITION *node = NewNode(partNo, size);
        if (node == nullptr) {
            return -1;
        }
        for (int i = 0; i < total; ++i) {
            if (disks[i].unallocated == 0) {
                continue;
            }
            QLIB_LOG(LOG_DEBUG,
                     "%s:%d Free disk: %s (unalloc: %llu, smallest: %llu, cUnallocDisk: %d)",
                     disks[i].szDisk, static_cast<ull>(disks[i].unallocated),
                     static_cast<ull>(smallest), left);
            // The whole smallest area is taken off, rounding and reserved room included, so at
            // least one disk drops to 0 in each round and the loop ends. With 4, 8 and 8 GiB free
            // and one redundant disk, the first layer takes 4 GiB from all three and the second 4
            // GiB from the last two.
            disks[i].unallocated -= smallest;
            if (QLIBCSzListPush(&node->pDisks, disks[i].szDisk) < 0) {
                // Only this node is freed; layers already pushed stay in the caller's plan.
                KESTSpacePartitionListFree(node);
                return -1;
            }
            if (disks[i].unallocated == 0) {
                --left;
            }
        }
        KESTSpacePartitionListPush(ppPlan, node);
        QLIB_LOG(LOG_DEBUG, "%s:%d [first] partNo: %d, sectors: %llu", partNo,
                 static_cast<ull>(size));
        ++partNo;
    }
    return 0;
}

}  // namespace

int KESTSpacePartitionPlanLayers(const SPACE_LAYER_REQUEST *pRequest)
{
    if (BadRequest(pRequest)) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const int given = pRequest->spaceDiskCount + pRequest->newDiskCount;
    // Room for at least one record, since calloc of zero items may return null and would look like
    // a failed allocation.
    WorkArray disks(static_cast<SPACE_DISK_SIZE *>(
        calloc(given > 0 ? static_cast<size_t>(given) : 1, sizeof(SPACE_DISK_SIZE))));
    if (!disks) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int total = 0;
    for (int i = 0; i < given; ++i) {
        const SPACE_DISK_SIZE &disk = i < pRequest->spaceDiskCount
                                          ? pRequest->pSpaceDisks[i]
                                          : pRequest->pNewDisks[i - pRequest->spaceDiskCount];
        if (disk.unallocated != 0) {
            disks[total++] = disk;
        }
    }
    QLIB_LOG(LOG_DEBUG, "%s:%d space disk=%d, new disk=%d, cTotalDisk=%d", pRequest->spaceDiskCount,
             pRequest->newDiskCount, total);
    // No free space is a success that adds nothing to the plan.
    if (total == 0) {
        return 0;
    }
    // This counts disks with room, not disks given: of three disks with two full, the last takes
    // the path below, where redundancy plays no part.
    if (total > 1) {
        return PlanSeveral(disks.get(), total, pRequest->redundancy, pRequest->firstPartNo,
                           pRequest->ppPlan);
    }
    const uint64_t size = UsableSize(disks[0].unallocated);
    if (size == 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to caculate reserved size %llu",
                 static_cast<ull>(disks[0].unallocated));
        QLIB_ERR_SET(QLIB_ERR_NOT_ENOUGH_SPACE);
        return -1;
    }
    SPACE_PARTITION *node = NewNode(pRequest->firstPartNo, size);
    if (node == nullptr) {
        return -1;
    }
    if (QLIBCSzListPush(&node->pDisks, disks[0].szDisk) < 0) {
        KESTSpacePartitionListFree(node);
        return -1;
    }
    return KESTSpacePartitionListPush(pRequest->ppPlan, node);
}
