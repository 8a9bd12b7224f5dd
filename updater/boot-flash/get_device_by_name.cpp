/*
 * Maps a partition name to its device path by searching, without regard to case, a table that ends
 * at a row with a null name. An unknown name sets an error and gives null.
 */
#include <strings.h>

#include "qlib_err.h"
#include "qlib_log.h"
#include "updt_patch.h"

const char *SzUPDTGetDeviceByName(const char *name)
{
    if (name == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    for (const UPDT_PART_DEVICE *row = gPartDevice; row != nullptr && row->name != nullptr; ++row) {
        if (strcasecmp(row->name, name) == 0) {
            return row->device;
        }
    }
    QLIB_LOG_FUNC(LOG_ERR, "%s(%d): unknown partition name [%s]", name);
    QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
    return nullptr;
}
