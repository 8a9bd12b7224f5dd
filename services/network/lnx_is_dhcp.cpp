/*
 * Tells whether an interface is configured for DHCP by reading BOOTPROTO from its ifcfg file. Only
 * the exact value "dhcp" gives 1; 0 covers a static interface as well as a bad name or a lock that
 * was not obtained within the call.
 */
#include <cstdio>
#include <cstring>
#include <syslog.h>

#include "kest_net_interface.h"
#include "net_names.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_lock.h"
#include "qlib_log.h"

int BlKESTLnxIsDHCP(const char *szInterface)
{
    if (szInterface == nullptr ||
        !kest::services::NetNameIsSafe(szInterface, 16, KEST_CHECK_SITE)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    kest::core::LockHold lock(QLIB_LOCK_HOST, QLIB_LOCK_SHARED, 5);
    if (!lock.Held()) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) QLIBCFileLock failed.");
        return 0;
    }
    char path[54];
    snprintf(path, sizeof path, KEST_NET_IFCFG_FORMAT, szInterface);
    char proto[16];
    // A missing or empty value counts as static, and that default is also written to the file; if
    // the write fails it is only logged and the answer is still 0.
    if (QLIBCFileGetKeyValue(path, "BOOTPROTO", proto, sizeof proto, 0) <= 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) Get BOOTPROTO failed.(%X)", QLIBCErrGet());
        if (QLIBCFileSetKeyValue(path, "BOOTPROTO", "static", "%s=%s\n") != 1) {
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d) QLIBCFileSetKeyValue(%s, BOOTPROTO, static) failed.(%X)",
                          path, QLIBCErrGet());
        }
        return 0;
    }
    return strcmp(proto, "dhcp") == 0 ? 1 : 0;
}
