#include "kest_usbcopy.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "usbcopy_keys.h"

int USBCopyDestFolderRead(int kind, char *szBuf, int cbBuf)
{
    const kest::shares::usbcopy::Keys *keys = kest::shares::usbcopy::KeysOf(kind);
    if (keys == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return QLIBCFileGetKeyValue("/etc/kestinfo.conf", keys->destination, szBuf, cbBuf, 0);
}
