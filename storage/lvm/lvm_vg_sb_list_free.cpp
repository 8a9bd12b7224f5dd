/*
 * Frees a list of group records along with the records; a null list is fine.
 */
#include <cstdlib>

#include "kest_lvm.h"

void KESTLvmVgSbListFree(LVM_VG_SB_LIST *pList)
{
    while (pList != nullptr) {
        // Read before the node is freed, as it can't be read afterwards.
        LVM_VG_SB_LIST *next = pList->pNext;
        KESTLvmVgSbFree(pList->pVgSb);
        free(pList);
        pList = next;
    }
}
