/*
 * Deletes a space by its device path, looking up its record and handing it to
 * KESTSpaceDeleteByInfo.
 */
#include "kest_space_delete.h"
#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpaceDelete(const char *szDevPath)
{
    if (szDevPath == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SPACE_INFO *list = nullptr;
    int found = KESTSpaceInfoGet(szDevPath, &list);
    if (found < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get space info: space path='%s'", szDevPath);
        return -1;
    }
    // A path with no space counts as deleted, so repeating a deletion succeeds.
    int result = found == 0 ? 0 : KESTSpaceDeleteByInfo(list);
    KESTSpaceInfoFree(list);
    return result;
}
