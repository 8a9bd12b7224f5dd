#include "kest_lvm.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTLvmRemove(const char *szVgPath, const QLIBSZLIST *pPvList)
{
    if (szVgPath == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Each step goes on after a failed one: what it leaves, the next may take.
    if (KESTLvmVgRemove(szVgPath) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to remove VG %s", szVgPath);
    }
    for (int i = 0; i < QLIBCSzListCount(pPvList); ++i) {
        KESTLvmPvRemove(QLIBCSzListItem(pPvList, i));
    }
    KESTLvmRemoveDev(szVgPath);
    return 0;
}
