/*
 * Links a build record into a list that then owns it. Pushing A, B and C gives the order A, C, B.
 */
#include "kest_space_list.h"
#include "qlib_err.h"

int KESTSpaceBuildFileObjectPush(SPACE_BUILD_INFO **ppList, SPACE_BUILD_INFO *pInfo)
{
    if (ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Nothing to add counts as success.
    if (pInfo == nullptr) {
        return 0;
    }
    if (*ppList == nullptr) {
        *ppList = pInfo;
        return 0;
    }
    // Later records follow the head directly.
    pInfo->pNext = (*ppList)->pNext;
    (*ppList)->pNext = pInfo;
    return 0;
}
