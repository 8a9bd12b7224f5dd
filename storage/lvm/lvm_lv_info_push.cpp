/*
 * Appends at the null link that ends the list. pInfo's own pNext is kept, so a chain goes in
 * whole.
 */
#include "kest_lvm.h"
#include "qlib_err.h"

int KESTLvmLvInfoPush(LVM_LV_INFO **ppList, LVM_LV_INFO *pInfo)
{
    if (ppList == nullptr || pInfo == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    LVM_LV_INFO **tail = ppList;
    while (*tail != nullptr) {
        tail = &(*tail)->pNext;
    }
    *tail = pInfo;
    return 0;
}
