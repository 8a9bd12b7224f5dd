/*
 * Picks the check for growing a space: by RAID request for multiple-device spaces and for custom
 * ones that bring requests, by new disks for all others.
 */
#include "kest_space_expand.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpaceExpandCheck(int task, const SPACE_EXPAND_CTX *pCtx)
{
    if (pCtx == nullptr || pCtx->pSpace == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    int deviceType = pCtx->pSpace->deviceType;
    if ((deviceType == SPACE_DEVICE_TYPE_CUSTOM && pCtx->pRaidRequests != nullptr) ||
        deviceType == SPACE_DEVICE_TYPE_MULTIPLE) {
        return KESTSpaceCanRepair(task, pCtx);
    }
    return KESTSpaceCanExpand(task, pCtx);
}
