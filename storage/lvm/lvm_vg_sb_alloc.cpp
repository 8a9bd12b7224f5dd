/*
 * Allocates and frees the record of one volume group. The PV list is created up front because
 * KESTLvmVgSbEnumPv refuses a null one, while pLvList stays null until volumes are read.
 */
#include <cstdlib>

#include "kest_lvm.h"
#include "qlib_err.h"
#include "qlib_log.h"

LVM_VG_SB *KESTLvmVgSbAlloc(void)
{
    auto *vg = static_cast<LVM_VG_SB *>(calloc(1, sizeof(LVM_VG_SB)));
    if (vg == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to calloc, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    vg->pPvList = QLIBCSzListAlloc(256);
    if (vg->pPvList == nullptr) {
        free(vg);
        return nullptr;
    }
    return vg;
}

void KESTLvmVgSbFree(LVM_VG_SB *pVgSb)
{
    if (pVgSb == nullptr) {
        return;
    }
    QLIBCSzListFree(pVgSb->pPvList);
    KESTLvmLvInfoListFree(pVgSb->pLvList);
    free(pVgSb);
}
