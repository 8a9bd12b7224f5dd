/*
 * Points a copy destination at the default share, or empties it when that share does not exist. An
 * empty destination still counts as success.
 */
#include "kest_usbcopy.h"
#include "qlib_log.h"

int USBCopySetUsbCopyFolderToDefault(int kind)
{
    char name[492];
    int exists = CheckUsbDefaultFolderExist(kind, name, sizeof name);
    if (exists < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to CheckUsbDefaultFolderExist");
        return -1;
    }
    if (exists == 0) {
        if (USBCopySetDestFolder(kind, nullptr) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d USBCopySetDestFolder(SZK_EMPTY_FOLDER_DEFAULT) fail");
            return -1;
        }
        return 0;
    }
    KESTSHARE *share = nullptr;
    // The check gave back just a name, and USBCopySetDestFolder needs the whole record for the
    // path.
    if (KESTShareGet(name, &share) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get share naming: %s", name);
        KESTShareFree(share);
        return -1;
    }
    int rc = USBCopySetDestFolder(kind, share);
    KESTShareFree(share);
    if (rc != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d USBCopySetDestFolder(SZK_USBCOPY_FOLDER_DEFAULT) fail");
        return -1;
    }
    return 0;
}
