/*
 * Adds a record to a list, which owns it from then on; after -1 the caller still has to free it.
 * The first push makes the head and later ones go right behind it, so pushing A, B, C gives A, C,
 * B.
 */
#include <cstdlib>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTRaidListPush(RAID_LIST **ppList, RAID_INFO *pInfo)
{
    if (ppList == nullptr || pInfo == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    auto *node = static_cast<RAID_LIST *>(calloc(1, sizeof(RAID_LIST)));
    if (node == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    node->pInfo = pInfo;
    if (*ppList == nullptr) {
        *ppList = node;
        return 0;
    }
    // Later nodes follow the head directly: the head keeps the list's count.
    node->pNext = (*ppList)->pNext;
    (*ppList)->pNext = node;
    return 0;
}
