#include <cstdlib>

#include "kest_disk.h"
#include "kest_partition.h"
#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

constexpr uint64_t kNoPartition = ~0ull;

// The slot of a RAID on partition partNo: 3 the first, 5 and up from the
// first; -1 for a number without one, or outside the count of RAIDs.
int SlotOf(int partNo, int count)
{
    int slot = -1;
    if (partNo == 3) {
        slot = 0;
    } else if (partNo >= 5) {
        slot = partNo - 5;
    }
    return slot < count ? slot : -1;
}

// The layer of one RAID from its first member's partition: true, or false
// (logged).
bool LayerOf(const RAID_INFO *raid, SPACE_PARTITION_LAYOUT *pLayer)
{
    const char *member = raid->pDiskList != nullptr ? raid->pDiskList->szDevPath : raid->szDevPath;
    KEST_DISK_PATH path;
    char disk[RAID_PATH_SIZE];
    if (raid->pDiskList == nullptr || KESTDiskPathParse(member, &path) != 0 ||
        KESTDiskPartitionNumRemove(member, disk, sizeof disk) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get disk path '%s'", member);
        return false;
    }
    uint64_t start = 0;
    const uint64_t size = RCPartitionConfigs(path.partNo, disk, &start, nullptr);
    if (size == kNoPartition || size == 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get partition '%s' size", member);
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return false;
    }
    *pLayer = {path.partNo, start, start + size - 1, size};
    return true;
}

}  // namespace

int KESTSpaceDiskDataPartitionLayoutGet(const SPACE_INFO *pSpace,
                                        SPACE_PARTITION_LAYOUT **ppLayouts)
{
    if (pSpace == nullptr || ppLayouts == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const int count = pSpace->pRaidList != nullptr ? KESTRaidListCount(pSpace->pRaidList) : 0;
    if (count < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Space '%s' has no RAID", pSpace->szSpacePath);
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    auto *layers = static_cast<SPACE_PARTITION_LAYOUT *>(
        calloc(static_cast<size_t>(count), sizeof(SPACE_PARTITION_LAYOUT)));
    if (layers == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc space partition, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (const RAID_LIST *node = pSpace->pRaidList; node != nullptr; node = node->pNext) {
        if (node->pInfo == nullptr) {
            continue;
        }
        SPACE_PARTITION_LAYOUT layer;
        if (!LayerOf(node->pInfo, &layer)) {
            free(layers);
            return -1;
        }
        // Two RAIDs in one slot, or a gap in the numbers that pushes one
        // past the last slot, would leave a layer unknown.
        const int slot = SlotOf(layer.partNo, count);
        if (slot < 0 || layers[slot].partNo != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Bad partition number: %d", layer.partNo);
            QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
            free(layers);
            return -1;
        }
        layers[slot] = layer;
    }
    *ppLayouts = layers;
    return count;
}
