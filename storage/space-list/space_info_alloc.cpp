/*
 * Allocates one zeroed space record and frees whole lists of them. The group and the arrays go to
 * their own free functions, since several records may share them by reference count.
 */
#include <cstdlib>

#include "kest_space.h"
#include "qlib_log.h"

SPACE_INFO *KESTSpaceInfoAlloc(void)
{
    auto *space = static_cast<SPACE_INFO *>(calloc(1, sizeof(SPACE_INFO)));
    if (space == nullptr) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Failed to alloc space, errno = %m");
    }
    return space;
}

void KESTSpaceInfoFree(SPACE_INFO *pList)
{
    while (pList != nullptr) {
        // The link is read before its record is freed.
        SPACE_INFO *next = pList->pNext;
        KESTLvmVgInfoFree(pList->pVgInfo);
        KESTRaidListFree(pList->pRaidList);
        free(pList);
        pList = next;
    }
}
