/*
 * Flattens a partition plan into a list of device paths, node by node and disk by disk. Partition
 * 5 on two disks followed by partition 6 on one gives three entries in that order. The caller
 * supplies the list and still owns it after a failure, when it may hold the entries added so far.
 */
#include "kest_disk.h"
#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpacePartitionDump2List(const SPACE_PARTITION *pPlan, PQLIBSZLIST *ppList)
{
    if (pPlan == nullptr || ppList == nullptr || *ppList == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (const SPACE_PARTITION *node = pPlan; node != nullptr; node = node->pNext) {
        for (int i = 0; i < QLIBCSzListCount(node->pDisks); ++i) {
            const char *disk = QLIBCSzListItem(node->pDisks, i);
            char path[32];
            if (node->partNo == SPACE_PARTITION_WHOLE_DISK) {
                if (QLIBCSzListPush(ppList, disk) < 0) {
                    return -1;
                }
            } else if (KESTDiskDevicePartitionPathGet(disk, node->partNo, path, sizeof path) != 0 ||
                       QLIBCSzListPush(ppList, path) < 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
                return -1;
            }
        }
    }
    return 0;
}
