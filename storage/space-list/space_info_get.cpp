/*
 * Looks up the spaces on one device by running the full enumeration with only the device path set.
 * Returns 1 when there are any, not their number, 0 for none and -1 on failure; the caller's
 * pointer must be null on entry and is written only on success.
 */
#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpaceInfoGet(const char *szDevPath, SPACE_INFO **ppList)
{
    if (szDevPath == nullptr || ppList == nullptr || *ppList != nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SPACE_FILTER filter{};
    filter.szDevPath = szDevPath;
    SPACE_INFO *list = nullptr;
    int count = KESTSpaceInfoEnum(&filter, &list);
    if (count < 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Failed to FILTER space info: %s", szDevPath);
        return -1;
    }
    if (count == 0) {
        KESTSpaceInfoFree(list);
        return 0;
    }
    *ppList = list;
    return 1;
}
