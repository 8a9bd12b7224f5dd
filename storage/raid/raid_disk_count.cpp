/*
 * Counts list members whose status shares a bit with the mask, so several statuses can be counted
 * in one call.
 */
#include "kest_raid.h"
#include "qlib_err.h"

int KESTRaidDiskCount(const RAID_DISK_INFO *pList, int mask)
{
    if (pList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    int count = 0;
    for (; pList != nullptr; pList = pList->pNext) {
        count += (pList->status & mask) != 0 ? 1 : 0;
    }
    return count;
}
