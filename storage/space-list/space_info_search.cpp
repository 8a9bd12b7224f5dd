/*
 * Finds the first space in a list that the filter accepts. The space found stays part of the list,
 * and a caller who only needs the answer 1 or 0 may pass no place for it.
 */
#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpaceInfoSearch(SPACE_INFO *pList, const SPACE_FILTER *pFilter, SPACE_INFO **ppFound)
{
    if (pFilter == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SPACE_INFO *space = pList;
    while (space != nullptr && !KESTSpaceFilterMatch(pFilter, space)) {
        space = space->pNext;
    }
    if (ppFound != nullptr) {
        *ppFound = space;
    }
    return space != nullptr ? 1 : 0;
}
