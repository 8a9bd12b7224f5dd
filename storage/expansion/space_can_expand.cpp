/*
 * Decides whether new disks may be added to a space, answering 1 for yes and 0 for no or for bad
 * parameters.
 */
#include "kest_space_expand.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpaceCanExpand(int task, const SPACE_EXPAND_CTX *pCtx)
{
    if (pCtx == nullptr || pCtx->pSpace == nullptr || pCtx->pNewDisks == nullptr ||
        QLIBCSzListCount(pCtx->pNewDisks) < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // Any result but 0 refuses the disks, a negative one included.
    if (KESTSpaceDiskIsInUse(pCtx->pNewDisks) != 0) {
        QLIB_ERR_SET(QLIB_ERR_SPACE_CHECK);
        QLIB_LOG(LOG_ERR, "%s:%d stop expanding space, because 1 of disk is in used.");
        return 0;
    }
    if (KESTSpaceDiskIsSizeEnoughForAction(task, pCtx->pSpace, pCtx->pNewDisks) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d disk size is not enough.");
        return 0;
    }
    // KESTSpaceCanDo both answers and fills in the limit, so it has to run before the disks are
    // held against it.
    SPACE_DISK_LIMIT limit = {};
    if (KESTSpaceCanDo(task, pCtx->pSpace, &limit) != 1) {
        QLIB_ERR_SET(QLIB_ERR_NOT_PERMITTED);
        return 0;
    }
    if (KESTSpaceDiskCheckLimit(pCtx->pNewDisks, &limit) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d disk count is not enough.");
        return 0;
    }
    return 1;
}
