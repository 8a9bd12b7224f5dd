/*
 * Adds each listed device to the array the action names, then passes the disks joining the space
 * to the block update. The disk list is gathered before the array is touched, so failing to build
 * it returns -1 with no device added.
 */
#include "kest_space_block.h"
#include "kest_space_expand.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// The disks joining the space: those of the RAID requests, when there are
// any, else the context's new disks.
bool CollectNewDisks(const SPACE_EXPAND_CTX *ctx, PQLIBSZLIST *disks)
{
    if (ctx->pRaidRequests == nullptr) {
        // With neither RAID requests nor new disks the list stays empty, and that counts as
        // success.
        return ctx->pNewDisks == nullptr || QLIBCSzListOr(disks, ctx->pNewDisks, 0) != nullptr;
    }
    for (const SPACE_RAID_REQUEST *request = ctx->pRaidRequests; request != nullptr;
         request = request->pNext) {
        if (request->pDisks != nullptr && QLIBCSzListOr(disks, request->pDisks, 0) == nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace

int KESTSpaceRaidAddDisk(const SPACE_EXPAND_CTX *pCtx, const SPACE_RAID_ACTION *pAction,
                         const QLIBSZLIST *pDevices)
{
    if (pCtx == nullptr || pCtx->pSpace == nullptr || pAction == nullptr || pDevices == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    PQLIBSZLIST disks = QLIBCSzListAlloc(128);
    if (disks == nullptr || !CollectNewDisks(pCtx, &disks)) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to allocate list");
        QLIBCSzListFree(disks);
        return -1;
    }
    for (int i = 0; i < QLIBCSzListCount(pDevices); ++i) {
        const char *device = QLIBCSzListItem(pDevices, i);
        // Devices go in one at a time in list order; a failure at the third leaves the first two
        // in the array and skips the block update.
        if (KESTRaidAdd(pAction->szRaidName, device) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to add %s into %s", device, pAction->szRaidName);
            QLIBCSzListFree(disks);
            return -1;
        }
    }
    const SPACE_BLOCK_UPDATE update = {pCtx->pSpace, nullptr, nullptr, nullptr, disks};
    // A failure here is only logged: the devices have already joined the array, so the result
    // stays 0.
    if (KESTSpaceBlockUpdate(&update) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to update kest-block of %s", pCtx->pSpace->szDevPath);
    }
    QLIBCSzListFree(disks);
    return 0;
}
