/*
 * Fetches a space's block, from the disk itself for a single-disk space and otherwise from the
 * first array that yields one. An array that fails to read is logged and the next is tried, so 0
 * may also mean that reads failed.
 */
#include "kest_space.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpaceBlockGet(const SPACE_INFO *pSpace, KEST_BLOCK *pBlock)
{
    if (pSpace == nullptr || pBlock == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (pSpace->deviceType == SPACE_DEVICE_TYPE_SINGLE) {
        return KESTSpaceDiskBlockGet(pSpace->szDevPath, pBlock);
    }
    for (const RAID_LIST *node = pSpace->pRaidList; node != nullptr; node = node->pNext) {
        if (node->pInfo == nullptr) {
            continue;
        }
        int read = KESTSpaceRaidBlockGet(node->pInfo, pBlock);
        if (read == 1) {
            return 1;
        }
        if (read < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to get RAID block of [%s]", node->pInfo->szDevPath);
        }
    }
    return 0;
}
