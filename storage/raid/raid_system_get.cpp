/*
 * Loads /dev/md0 and /dev/md1 into one record and releases them again. Both arrays are required,
 * so after a failure the record holds neither.
 */
#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTRaidSystemGet(RAID_SYSTEM_INFO *pSystem)
{
    if (pSystem == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Cleared before the first read, so that the free on a failure path never meets a stale
    // pointer.
    pSystem->pMd0 = nullptr;
    pSystem->pMd1 = nullptr;
    if (KESTRaidInfoGet("/dev/md0", &pSystem->pMd0) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get information of /dev/md0, errno=0x%X.",
                 QLIBCErrGet());
        // Set after the log line, which prints the error the read left behind.
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        KESTRaidSystemFree(pSystem);
        return -1;
    }
    if (KESTRaidInfoGet("/dev/md1", &pSystem->pMd1) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get information of /dev/md1, errno=0x%X.",
                 QLIBCErrGet());
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        KESTRaidSystemFree(pSystem);
        return -1;
    }
    return 0;
}

void KESTRaidSystemFree(RAID_SYSTEM_INFO *pSystem)
{
    if (pSystem == nullptr) {
        return;
    }
    KESTRaidInfoFree(pSystem->pMd0);
    KESTRaidInfoFree(pSystem->pMd1);
    pSystem->pMd0 = nullptr;
    pSystem->pMd1 = nullptr;
}
