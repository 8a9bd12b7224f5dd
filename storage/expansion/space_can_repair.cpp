/*
 * Decides whether the RAID requests of a repair can be carried out, answering 1 or 0. The first
 * request to fail a check refuses the whole repair, and with no requests at all the answer is 1.
 */
#include "kest_space_expand.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpaceCanRepair(int task, const SPACE_EXPAND_CTX *pCtx)
{
    if (pCtx == nullptr || pCtx->pSpace == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    const SPACE_INFO *space = pCtx->pSpace;
    for (const SPACE_RAID_REQUEST *request = pCtx->pRaidRequests; request != nullptr;
         request = request->pNext) {
        if (KESTSpaceDiskIsInUse(request->pDisks) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d stop repairing space, because 1 of disk is in used.");
            return 0;
        }
        // Without a target RAID there is no limit to check against, so it is enough that the disks
        // are unused.
        if (request->pTarget == nullptr) {
            continue;
        }
        SPACE_DISK_LIMIT limit = {};
        if (request->pTarget->create != 0) {
            // A RAID yet to be created takes its disk limit from the level of the space's first
            // RAID, or from level 0 if the space has none.
            const RAID_INFO *first =
                space->pRaidList != nullptr ? space->pRaidList->pInfo : nullptr;
            KESTSpaceRaidLevelDiskLimit(first != nullptr ? first->level : 0, &limit);
            if (KESTSpaceDiskCheckLimit(request->pDisks, &limit) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d disk count does not meet specification.");
                return 0;
            }
            continue;
        }
        RAID_INFO *raid = nullptr;
        const RAID_SEARCH_FILTER byPath = {request->pTarget->szRaidPath, nullptr, nullptr,
                                           RAID_SEARCH_MD_PATH};
        // A path that matches no RAID of the space is skipped, not refused.
        if (KESTRaidListSearch(space->pRaidList, &byPath, &raid) != 1) {
            continue;
        }
        if (KESTSpaceIsRaidCanDo(task, raid, &limit) != 1) {
            QLIB_LOG(LOG_ERR, "%s:%d RAID [%s] can NOT be [%d]", raid->szDevPath, task);
            return 0;
        }
        if (KESTSpaceDiskCheckLimit(request->pDisks, &limit) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d disk size or count is not enough.");
            return 0;
        }
    }
    return 1;
}
