/*
 * Links an action in behind the head, which stays first: pushing A, B, C gives A, C, B.
 */
#include "kest_space_expand.h"

void KESTSpaceRaidActionPush(SPACE_RAID_ACTION **ppList, SPACE_RAID_ACTION *pAction)
{
    if (ppList == nullptr || pAction == nullptr) {
        return;
    }
    if (*ppList == nullptr) {
        pAction->pNext = nullptr;
        *ppList = pAction;
        return;
    }
    pAction->pNext = (*ppList)->pNext;
    (*ppList)->pNext = pAction;
}
