/*
 * Frees a whole list, reading each link before its record goes.
 */
#include <cstdlib>

#include "kest_lvm.h"

void KESTLvmLvInfoListFree(LVM_LV_INFO *pList)
{
    while (pList != nullptr) {
        LVM_LV_INFO *next = pList->pNext;
        free(pList);
        pList = next;
    }
}
