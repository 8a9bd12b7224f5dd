/*
 * Appends a record by walking to the last link, so an empty list needs no special case. The
 * record's own link is left as it is.
 */
#include "kest_space.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpaceInfoPush(SPACE_INFO **ppList, SPACE_INFO *pSpace)
{
    if (ppList == nullptr || pSpace == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SPACE_INFO **tail = ppList;
    while (*tail != nullptr) {
        tail = &(*tail)->pNext;
    }
    *tail = pSpace;
    return 0;
}
