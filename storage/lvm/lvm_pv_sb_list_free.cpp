/*
 * Frees each node together with the record it holds.
 */
#include <cstdlib>

#include "kest_lvm.h"

void KESTLvmPvSbListFree(LVM_PV_SB_LIST *pList)
{
    while (pList != nullptr) {
        LVM_PV_SB_LIST *next = pList->pNext;
        free(pList->pPvSb);
        free(pList);
        pList = next;
    }
}
