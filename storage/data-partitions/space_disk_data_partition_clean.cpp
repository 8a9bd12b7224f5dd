#include "kest_partition.h"
#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space_disk_data_array.h"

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
        const int used = kest::storage::DiskInDataArray(disk);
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
