/*
 * Writes the names of one port type's disks into the caller's buffer, in glob order. No match
 * gives 0 and an empty string; a name that AppendName refuses ends the walk with -1.
 */
#include <cstring>

#include "disk_port_glob.h"
#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTExternalDiskPortEnumSimple(DISK_PORT_TYPE portType, char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || portType == DISK_PORT_TYPE_UNKNOWN || cbBuf < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d return buf can not be NULL");
        return -1;
    }
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    size_t used = 0;
    return kest::disks::ForEachDiskOfPort(portType, [&](const char *name) {
        if (!kest::disks::AppendName(szBuf, static_cast<size_t>(cbBuf), &used, name)) {
            QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
            return false;
        }
        return true;
    });
}
