/*
 * Allocates array records with all fields zeroed and frees them together with the disk list they
 * own; freeing null does nothing.
 */
#include <cstdlib>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

RAID_INFO *KESTRaidInfoAlloc(void)
{
    auto *info = static_cast<RAID_INFO *>(calloc(1, sizeof(RAID_INFO)));
    if (info == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to calloc, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
    }
    return info;
}

void KESTRaidInfoFree(RAID_INFO *pInfo)
{
    if (pInfo == nullptr) {
        return;
    }
    KESTRaidDiskListFree(pInfo->pDiskList);
    free(pInfo);
}
