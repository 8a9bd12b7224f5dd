/*
 * Reads the configured time zone name under the shared settings lock. A caller can pass a null
 * buffer with size 0 to learn the size needed, then call again with a buffer that large.
 */
#include <cstring>

#include "kest_time_zone.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_lock.h"

int KESTZoneGet(char *szBuf, int cbBuf, int *pcbNeeded)
{
    if ((szBuf == nullptr && cbBuf != 0) || cbBuf < 0 || pcbNeeded == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    using kest::core::LockHold;
    LockHold lock(QLIB_LOCK_KESTINFO, QLIB_LOCK_SHARED, 5);
    if (!lock.Held()) {
        return -1;
    }
    char zone[256];
    if (QLIBCFileGetKeyValue(QLIB_INFO_CONF, "timezone", zone, sizeof zone, 0) <= 0) {
        return -1;
    }
    *pcbNeeded = static_cast<int>(strlen(zone)) + 1;
    if (szBuf != nullptr) {
        // The needed size is already stored, so a caller refused here knows what to allocate:
        // "Fiji" needs 5 bytes with its NUL.
        if (cbBuf < *pcbNeeded) {
            QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        memcpy(szBuf, zone, static_cast<size_t>(*pcbNeeded));
    }
    // A failed release fails the whole call, even though szBuf may already be filled.
    return lock.Release() == 0 ? 0 : -1;
}
