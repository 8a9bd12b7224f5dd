/*
 * Allocates a zeroed group record with its own PV list, and releases it by reference count. The
 * allocation yields a complete record or nullptr.
 */
#include <cstdlib>

#include "kest_lvm.h"
#include "qlib_err.h"
#include "qlib_log.h"

LVM_VG_INFO *KESTLvmVgInfoAlloc(void)
{
    auto *info = static_cast<LVM_VG_INFO *>(calloc(1, sizeof(LVM_VG_INFO)));
    if (info == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to alloc VG info, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    info->pPvList = QLIBCSzListAlloc(128);
    if (info->pPvList == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to alloc PV list, errno=%m");
        free(info);
        return nullptr;
    }
    return info;
}

void KESTLvmVgInfoFree(LVM_VG_INFO *pInfo)
{
    if (pInfo == nullptr) {
        return;
    }
    // A count of 0, as calloc leaves it, or 1 marks the last holder. At 2 the call only lowers the
    // count to 1 and the record stays.
    if (pInfo->refCount >= 2) {
        pInfo->refCount -= 1;
        return;
    }
    QLIBCSzListFree(pInfo->pPvList);
    KESTLvmLvInfoListFree(pInfo->pLvList);
    free(pInfo);
}
