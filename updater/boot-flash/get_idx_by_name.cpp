/*
 * Finds a partition's index in the flash directory without regard to case; the first match wins. A
 * null argument and an unknown name both give -1 but set different error codes.
 */
#include <strings.h>

#include "entry_name.h"

#include "qlib_err.h"
#include "qlib_log.h"
#include "updt_patch.h"

int GetIdxByName(const char *name, const FIS_DIR_ENTRY *fis, int count)
{
    if (name == nullptr || fis == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if (strcasecmp(kest::updater::EntryName(fis[i]).c_str(), name) == 0) {
            return i;
        }
    }
    QLIB_LOG_FUNC(LOG_ERR, "%s(%d): unknown partition name [%s]", name);
    QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
    return -1;
}
