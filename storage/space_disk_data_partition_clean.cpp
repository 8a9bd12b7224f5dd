#include <cstring>

#include "kest_partition.h"
#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// 1 when a partition of the disk is a member of a running array other than
// the system arrays md0 and md1, 0 when none is, -1 when the arrays cannot
// be read.
int InDataArray(const char *disk)
{
    RAID_LIST *arrays = nullptr;
    if (KESTRaidInfoEnum(&arrays) < 0) {
        return -1;
    }
    int member = 0;
    for (const RAID_LIST *node = arrays; node != nullptr && member == 0; node = node->pNext) {
        if (node->pInfo != nullptr && node->pInfo->mdNum > 1 &&
            KESTRaidDiskListSearch(node->pInfo->pDiskList, disk, nullptr) == 1) {
            member = 1;
        }
    }
    KESTRaidListFree(arrays);
    return member;
}

}  // namespace

int KESTSpaceDiskDataPartitionClean(const SPACE_PARTITION *pPlan)
{
    if (pPlan == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The first node holds every disk that takes part.
    for (int i = 0; i < QLIBCSzListCount(pPlan->pDisks); ++i) {
        const char *disk = QLIBCSzListItem(pPlan->pDisks, i);
        // The disks of the space itself carry live members: their data
        // partitions stay.
        const int used = InDataArray(disk);
        if (used != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d [Info] Keep data partition on %s, used=%d", disk, used);
            if (used < 0) {
                return -1;
            }
            continue;
        }
        QLIB_LOG(LOG_ERR, "%s:%d [Info] Clean data partition on %s", disk);
        if (KESTPartitionClean(disk, KEST_PARTITION_CLEAN_DATA) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to clean data partition of %s", disk);
            return -1;
        }
    }
    return 0;
}
