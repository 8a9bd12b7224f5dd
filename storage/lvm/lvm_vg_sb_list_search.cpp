/*
 * Finds the first group whose UUID equals the wanted one or whose PV list holds the wanted path.
 * Returns 1, 0 or -1, and the record found still belongs to the list, so it must not be freed on
 * its own.
 */
#include <cstring>

#include "kest_lvm.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTLvmVgSbListSearch(LVM_VG_SB_LIST *pList, const LVM_VG_SB_SEARCH *pCriteria,
                          LVM_VG_SB **ppFound)
{
    if (pCriteria == nullptr || ppFound == nullptr) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *ppFound = nullptr;
    for (; pList != nullptr; pList = pList->pNext) {
        LVM_VG_SB *vg = pList->pVgSb;
        if (vg == nullptr) {
            continue;
        }
        // A null criterion matches nothing, so a search with both null returns 0.
        bool uuid = pCriteria->szUUID != nullptr && strcmp(pCriteria->szUUID, vg->szUUID) == 0;
        bool pv = pCriteria->szPvPath != nullptr &&
                  QLIBCSzListFind(vg->pPvList, pCriteria->szPvPath) >= 0;
        if (uuid || pv) {
            *ppFound = vg;
            return 1;
        }
    }
    return 0;
}
