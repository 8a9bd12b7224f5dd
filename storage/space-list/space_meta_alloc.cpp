/*
 * Allocates zeroed metadata records, so that text fields start empty and pNext null, and frees
 * whole chains; the next pointer is saved before each node goes.
 */
#include <cstdlib>

#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_log.h"

SPACE_META *KESTSpaceMetaAlloc(void)
{
    auto *meta = static_cast<SPACE_META *>(calloc(1, sizeof(SPACE_META)));
    if (meta == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc space meta, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
    }
    return meta;
}

void KESTSpaceMetaFree(SPACE_META *pList)
{
    while (pList != nullptr) {
        SPACE_META *next = pList->pNext;
        free(pList);
        pList = next;
    }
}
