/*
 * Adds a disk to the system arrays: partition 1 goes into /dev/md0 and, for a disk assigned to
 * swap, partition 2 into /dev/md1. The md0 step runs first and is not undone when the md1 step
 * fails.
 */
#include "kest_disk.h"
#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTRaidSystemAdd(const char *szDisk)
{
    if (szDisk == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char partition[128];
    if (KESTDiskDevicePartitionPathGet(szDisk, 1, partition, sizeof partition) != 0 ||
        KESTRaidAdd("/dev/md0", partition) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to add %s into /dev/md0", szDisk);
        return -1;
    }
    // Any answer below 1 ends here with success and md0 alone.
    if (KESTDiskIsAssignedToSwap(szDisk) < 1) {
        return 0;
    }
    if (KESTDiskDevicePartitionPathGet(szDisk, 2, partition, sizeof partition) != 0 ||
        KESTRaidAdd("/dev/md1", partition) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to add %s into /dev/md1", szDisk);
        return -1;
    }
    return 0;
}
