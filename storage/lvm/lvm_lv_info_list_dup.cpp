/*
 * Copies a list of volume records in the same order; when one allocation fails, the partial copy
 * is freed and the result is null.
 */
#include <cstring>

#include "kest_lvm.h"

LVM_LV_INFO *KESTLvmLvInfoListDup(const LVM_LV_INFO *pList)
{
    LVM_LV_INFO *copy = nullptr;
    LVM_LV_INFO **tail = &copy;
    for (; pList != nullptr; pList = pList->pNext) {
        LVM_LV_INFO *info = KESTLvmLvInfoAlloc();
        if (info == nullptr) {
            KESTLvmLvInfoListFree(copy);
            return nullptr;
        }
        memcpy(info, pList, sizeof(LVM_LV_INFO));
        // The memcpy brought the source's link along; left in place, freeing a partial copy would
        // run on into the source list.
        info->pNext = nullptr;
        *tail = info;
        tail = &info->pNext;
    }
    return copy;
}
