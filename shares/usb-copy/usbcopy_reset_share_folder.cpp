/*
 * Moves a copy destination away from a share that is leaving. It returns 1 when the setting was
 * changed, 0 when another share is the destination and -1 on failure.
 */
#include <cstring>

#include "kest_usbcopy.h"
#include "qlib_err.h"
#include "qlib_log.h"

int USBCopyResetShareFolder(int kind, const char *szCurrent, const char *szLeaving)
{
    if (szCurrent == nullptr || szLeaving == nullptr || kind == 0 ||
        (kind != KEST_USBCOPY_USB && kind != KEST_USBCOPY_SD)) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameter");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (strcmp(szCurrent, szLeaving) != 0) {
        return 0;
    }
    // The default share cannot replace itself, so the destination is emptied instead.
    if (strcmp(szLeaving, KEST_USBCOPY_DEFAULT_SHARE) == 0) {
        if (USBCopySetDestFolder(kind, nullptr) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d USBCopySetDestFolder(SZK_EMPTY_FOLDER_DEFAULT) fail");
            return -1;
        }
    } else if (USBCopySetUsbCopyFolderToDefault(kind) != 0) {
        return -1;
    }
    return 1;
}
