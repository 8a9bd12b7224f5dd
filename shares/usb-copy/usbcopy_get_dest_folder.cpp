#include "kest_usbcopy.h"
#include "qlib_err.h"
#include "qlib_log.h"

int USBCopyGetDestFolder(int kind, char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int read = USBCopyDestFolderRead(kind, szBuf, cbBuf);
    if (read < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get destination folder of USB device copy");
        return -1;
    }
    if (read > 0) {
        if (szBuf[0] == '\0') {
            return 0;
        }
        KESTSHARE *share = nullptr;
        int exists = KESTShareGet(szBuf, &share) == 0;
        KESTShareFree(share);
        if (exists) {
            return 0;
        }
        // Only a share the database does not hold is gone: a lookup that
        // failed (its lock held elsewhere) leaves the folder as it is.
        if (QLIBCErrGet() != QLIB_ERR_SHARE_NOT_FOUND) {
            QLIB_LOG(LOG_ERR, "%s:%d share [%s] cannot be read: destination folder kept", szBuf);
            return -1;
        }
    }
    // Absent, or naming a share that is gone.
    if (USBCopySetUsbCopyFolderToDefault(kind) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to set destination folder of USB device copy");
        return -1;
    }
    return USBCopyDestFolderRead(kind, szBuf, cbBuf) < 0 ? -1 : 0;
}
