/*
 * Finds the first array in a list that meets a filter. KESTRaidListSearch walks the nodes and asks
 * Found about each, which tests the text, then the partition number, then the sync state. Text and
 * partition number are alternatives, not joint conditions, except that a wrong array path rules
 * the array out at once.
 */
#include <cstring>

#include "kest_disk.h"
#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

bool Syncing(const RAID_INFO *info)
{
    return info->sync.state == RAID_SYNC_RUNNING || info->sync.state == RAID_SYNC_PENDING;
}

// Whether the array meets the filter. A path of another array or a member
// that does not parse passes it over; then a sync criterion decides alone,
// else the text or the partition number must have matched.
bool Found(const RAID_INFO *info, const RAID_SEARCH_FILTER *filter, bool *skip)
{
    bool matched = false;
    *skip = false;
    if (filter->szText != nullptr) {
        if (filter->textKind == RAID_SEARCH_MD_PATH) {
            if (strcmp(info->szDevPath, filter->szText) != 0) {
                *skip = true;
                return false;
            }
            matched = true;
        } else if (filter->textKind == RAID_SEARCH_MEMBER_DISK) {
            matched = KESTRaidDiskListSearch(info->pDiskList, filter->szText, nullptr) == 1;
        }
    }
    // Only the first member is looked at, so its partition number stands for the whole array.
    if (filter->pPartNo != nullptr && info->pDiskList != nullptr) {
        KEST_DISK_PATH position{};
        if (KESTDiskPathParse(info->pDiskList->szDevPath, &position) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to parse disk path: %s", info->pDiskList->szDevPath);
            *skip = true;
            return false;
        }
        matched = matched || position.partNo == *filter->pPartNo;
    }
    // A value of 0 finds idle arrays of any level, 1 finds syncing RAID1, RAID5 and RAID6 arrays.
    // A syncing RAID10 therefore meets neither.
    if (filter->pSync != nullptr) {
        bool syncLevel = info->level == RAID_LEVEL_RAID1 || info->level == RAID_LEVEL_RAID5 ||
                         info->level == RAID_LEVEL_RAID6;
        return (!Syncing(info) && *filter->pSync == 0) ||
               (Syncing(info) && *filter->pSync == 1 && syncLevel);
    }
    // A filter with no criterion set matches nothing.
    return matched;
}

}  // namespace

// Returns 1 for a match, 0 for no match or a null list, and -1 for a null filter. *ppFound points
// into the list and must not outlive it; ppFound may be null when only the answer matters.
int KESTRaidListSearch(const RAID_LIST *pList, const RAID_SEARCH_FILTER *pFilter,
                       RAID_INFO **ppFound)
{
    if (pFilter == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (; pList != nullptr; pList = pList->pNext) {
        if (pList->pInfo == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d RAID_INFO is NULL");
            continue;
        }
        bool skip = false;
        if (Found(pList->pInfo, pFilter, &skip) && !skip) {
            if (ppFound != nullptr) {
                *ppFound = pList->pInfo;
            }
            return 1;
        }
    }
    return 0;
}
