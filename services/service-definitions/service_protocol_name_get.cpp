/*
 * Copies the name of one protocol row into the caller's buffer, or fails with -1 and leaves the
 * buffer untouched.
 */
#include <cstdio>
#include <cstring>
#include <syslog.h>

#include "kest_service_conf.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "service_protocol_table.h"

int KESTServiceProtocolNameGet(int row, char *szName, int cbName)
{
    if (row < 0 || row >= kest::services::kServiceProtocolCount || szName == nullptr ||
        cbName <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *name = kest::services::kServiceProtocols[row].name;
    // The terminator needs a byte too: "tcp" has length 3, so a cbName of 3 is refused and 4 is
    // enough.
    if (strlen(name) >= static_cast<size_t>(cbName)) {
        QLIB_ERR_SET(QLIB_ERR_RESULT_TOO_LONG);
        QLIB_LOG(LOG_ERR, "%s:%d input array too small" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    snprintf(szName, static_cast<size_t>(cbName), "%s", name);
    return 0;
}
