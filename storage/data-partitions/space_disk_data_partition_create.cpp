/*
 * Puts a finished partition plan onto the disks, one partition for each disk named in each node.
 * The layout type picks the path: a single primary partition, a run of logical partitions, or
 * nothing at all for whole disks. The first failure ends the work with -1, and partitions made
 * before it stay on the disks. The plan is only read here, so its nodes remain the caller's.
 */
#include "kest_partition.h"
#include "kest_partition_create.h"
#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"

namespace {

using ull = unsigned long long;

// Partition 3 by the layout table on every disk of every node.
int CreatePrimary(const SPACE_PARTITION *plan)
{
    for (const SPACE_PARTITION *node = plan; node != nullptr; node = node->pNext) {
        for (int i = 0; i < QLIBCSzListCount(node->pDisks); ++i) {
            const char *disk = QLIBCSzListItem(node->pDisks, i);
            QLIB_LOG(LOG_ERR, "%s:%d [Info] Create primary data partition on %s", disk);
            KESTPartitionClean(disk, KEST_PARTITION_CLEAN_DATA);
            if (KESTPartitionCreate(disk, KEST_PARTITION_CREATE_DATA, nullptr) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to create single primary partition of %s", disk);
                return -1;
            }
        }
    }
    return 0;
}

// The logical partitions of every layer, in order, up to the last number
// an MS-DOS table of the tool takes.
int CreateLogical(const SPACE_PARTITION *plan)
{
    int version = 0;
    if (KESTPartitionSysVersionGet(&version) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get partition layout");
        return -1;
    }
    // The type id marks the partition as a RAID member on models that support RAID and as a plain
    // Linux partition on the rest.
    const int typeId =
        QLIBCConfSupportRaid() ? KEST_PARTITION_TYPE_RAID : KEST_PARTITION_TYPE_LINUX;
    // Old data partitions go once, before the loop. Cleaning inside it would remove the layers
    // just made on the same disk.
    KESTSpaceDiskDataPartitionClean(plan);
    // The loop stops at the first number at or over the limit, so the nodes must be in rising
    // order of number. DropUnmade later cuts the plan at the same limit.
    for (const SPACE_PARTITION *node = plan;
         node != nullptr && node->partNo < SPACE_PARTITION_LOGICAL_LIMIT; node = node->pNext) {
        for (int i = 0; i < QLIBCSzListCount(node->pDisks); ++i) {
            const char *disk = QLIBCSzListItem(node->pDisks, i);
            QLIB_LOG(LOG_ERR, "%s:%d [Info] Create multiple logical partition on %s, partNo: %d",
                     disk, node->partNo);
            if (KESTPartitionLogicalCreate(disk, &version, node->partNo, node->size, typeId) != 0) {
                QLIB_LOG(
                    LOG_ERR,
                    "%s:%d Failed to create multiple logical partition of %s, partNo: %d, size: %llu",
                    disk, node->partNo, static_cast<ull>(node->size));
                return -1;
            }
        }
    }
    return 0;
}

}  // namespace

int KESTSpaceDiskDataPartitionCreate(int layoutType, const SPACE_PARTITION *pPlan)
{
    if (pPlan == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    switch (layoutType) {
    case SPACE_LAYOUT_PRIMARY:
        return CreatePrimary(pPlan);
    case SPACE_LAYOUT_LOGICAL:
        return CreateLogical(pPlan);
    default:
        // Whole disks need no partition.
        return 0;
    }
}
