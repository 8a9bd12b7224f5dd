/*
 * Finds a disk's number in two steps: the disk name gives a GUID in the table for its port type,
 * and KESTDiskGUIDGetPostfixNumber turns the GUID into the number. On an unknown port type or a
 * missing GUID, *pNumber is left at -1.
 */
#include "kest_disk.h"
#include "kest_extvol.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

int KESTDiskDevGetPostfixNumber(const char *szDisk, int *pNumber, int portType)
{
    if (szDisk == nullptr || pNumber == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pNumber = -1;
    const char *table = nullptr;
    if (portType == DISK_PORT_TYPE_ESATA) {
        table = KEST_ESATA_GUID_TAB;
    } else if (portType == DISK_PORT_TYPE_USB) {
        table = KEST_USB_GUID_TAB;
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d DISK_PORT_TYPE unsupported %d", portType);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char guid[256] = "";
    if (QLIBCFileGetKeyValue(table, szDisk, guid, sizeof guid, 0) <= 0) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    return KESTDiskGUIDGetPostfixNumber(guid, pNumber, portType);
}
