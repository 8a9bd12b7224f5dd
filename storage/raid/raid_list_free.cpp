/*
 * Releases a list with its records; while the head's refCount is above 1, only that count drops.
 */
#include <cstdlib>

#include "kest_raid.h"

void KESTRaidListFree(RAID_LIST *pList)
{
    if (pList == nullptr) {
        return;
    }
    if (pList->refCount > 1) {
        pList->refCount -= 1;
        return;
    }
    while (pList != nullptr) {
        RAID_LIST *next = pList->pNext;
        KESTRaidInfoFree(pList->pInfo);
        free(pList);
        pList = next;
    }
}
