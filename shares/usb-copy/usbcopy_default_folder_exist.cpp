/*
 * Looks for the default USB copy share and hands back its name. The result is 1 when found, 0 when
 * there is no such share and -1 on any other failure.
 */
#include <cstring>

#include "kest_usbcopy.h"
#include "qlib_err.h"
#include "qlib_log.h"

int CheckUsbDefaultFolderExist(int kind, char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || (kind != KEST_USBCOPY_USB && kind != KEST_USBCOPY_SD)) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameter");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KESTSHARE *share = nullptr;
    if (KESTShareGet(KEST_USBCOPY_DEFAULT_SHARE, &share) != 0) {
        KESTShareFree(share);
        return QLIBCErrGet() == QLIB_ERR_SHARE_NOT_FOUND ? 0 : -1;
    }
    // The name as the share is configured, whatever its case.
    int rc = 1;
    // The signed comparison also refuses a zero or negative cbBuf; a name of 7 characters needs 8.
    if (cbBuf <= static_cast<int>(strlen(share->szName))) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameter");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        rc = -1;
    } else {
        strcpy(szBuf, share->szName);
    }
    KESTShareFree(share);
    return rc;
}
