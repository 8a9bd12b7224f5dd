/*
 * Counts the nodes that hold a record; a null list is a bad parameter and gives -1, not 0.
 */
#include "kest_raid.h"
#include "qlib_err.h"

int KESTRaidListCount(const RAID_LIST *pList)
{
    if (pList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int count = 0;
    for (; pList != nullptr; pList = pList->pNext) {
        count += pList->pInfo != nullptr ? 1 : 0;
    }
    return count;
}
