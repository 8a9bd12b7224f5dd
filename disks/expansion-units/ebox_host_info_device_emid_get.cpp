/*
 * Reads the EMID of a host from its info file as text; the merge takes "0" as a unit's first chip.
 */
#include "ebox_info_file.h"
#include "qlib_log.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxHostInfoDeviceEmidGet(KEST_EBOX_HANDLE *pHandle, char *szBuf, int cbBuf)
{
    // Even a short value such as "0" needs a buffer of at least kIdSize (32).
    QLIB_ARG_CHECK(pHandle != nullptr && szBuf != nullptr && cbBuf >= ebox::kIdSize, cbBuf, 0);
    if (!ebox::InfoKey(pHandle, ebox::kKeyEmid, szBuf, cbBuf)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get EMID of host %u", pHandle->hostNum);
        return 0;
    }
    return 1;
}
