/*
 * Puts an MS-DOS signature on a disk with sfdisk, once the disk name has passed its check. A
 * nonzero status becomes -1 with the error state set.
 */
#include "kest_partition.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "sfdisk_command.h"

int KESTPartitionTableAdd(const char *szDisk)
{
    if (!kest::disks::SfdiskDiskCheck(szDisk, QLIB_SOURCE_FILE, __LINE__)) {
        return -1;
    }
    int status = kest::disks::SfdiskRun(kest::disks::Sfdisk({"-M1", szDisk}));
    if (status != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to add ms-dos signature to %s, err=%d", szDisk, status);
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    return 0;
}
