/*
 * Appends a record, or a chain already linked, by walking the links themselves, so an empty list
 * needs no separate case.
 */
#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpaceMetaPush(SPACE_META **ppList, SPACE_META *pMeta)
{
    if (ppList == nullptr || pMeta == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SPACE_META **tail = ppList;
    while (*tail != nullptr) {
        tail = &(*tail)->pNext;
    }
    *tail = pMeta;
    return 0;
}
