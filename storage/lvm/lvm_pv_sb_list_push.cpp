/*
 * Puts a record at the head of the list in a node of its own. On success the list owns the record;
 * on failure it stays with the caller, who must free it.
 */
#include <cstdlib>

#include "kest_lvm.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTLvmPvSbListPush(LVM_PV_SB_LIST **ppList, LVM_PV_SB *pPvSb)
{
    if (ppList == nullptr || pPvSb == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    auto *node = static_cast<LVM_PV_SB_LIST *>(calloc(1, sizeof(LVM_PV_SB_LIST)));
    if (node == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to calloc, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    node->pPvSb = pPvSb;
    node->pNext = *ppList;
    *ppList = node;
    return 0;
}
