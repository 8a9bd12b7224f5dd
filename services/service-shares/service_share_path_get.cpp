/*
 * Writes a service's share name, or its folder's path relative to the volume, into the caller's
 * buffer, with a form chosen by share_type.
 */
#include <cstdio>

#include "kest_service_share.h"
#include "qlib_err.h"
#include "qlib_log.h"

// Returns 0 when the text fits, -1 for bad arguments or an unknown type, and otherwise the buffer
// size needed.
int KESTServiceSharePathGet(const KEST_SERVICE_SETTING *pSetting, char *szText, int cbText)
{
    if (pSetting == nullptr || szText == nullptr || cbText <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int cch;
    switch (pSetting->share_type) {
    case KEST_SERVICE_SHARE:
        cch = snprintf(szText, static_cast<size_t>(cbText), "%s", pSetting->name);
        break;
    case KEST_SERVICE_FOLDER:
        cch = snprintf(szText, static_cast<size_t>(cbText), "@%s", pSetting->name);
        break;
    case KEST_SERVICE_DATABASE_FOLDER:
        cch = snprintf(szText, static_cast<size_t>(cbText), "@%s/%s", "database", pSetting->name);
        break;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d Unknown share type [%d]", pSetting->share_type);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // snprintf returns the full length without the terminator, so a length equal to cbText is
    // already cut. "photo" with cbText 5 gives cch 5, leaves "phot" in the buffer and returns 6.
    if (cch >= cbText) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return cch + 1;
    }
    return 0;
}
