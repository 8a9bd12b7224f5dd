/*
 * Cuts an absolute path off before its second slash, or before its third where USB volumes are
 * supported, and copies the front part out.
 */
#include <cstdio>
#include <cstring>

#include "kest_share_change.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"

int ShareMoveVolumePath(const char *szPath, char *szBuf, int cbBuf)
{
    if (szPath == nullptr || szBuf == nullptr || cbBuf < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters: %s", szPath != nullptr ? szPath : "(null)");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The volume, and on models with USB volumes the share folder below it.
    int slashes = QLIBCConfIsSupported("support_usb_volume") == 1 ? 3 : 2;
    const char *end = szPath;
    // In "/volume1/photo/a" the second slash ends "/volume1" and the third ends "/volume1/photo".
    // With too few slashes, as in a bare "/volume1", end becomes null and the path is refused
    // below.
    for (int seen = 0; end != nullptr && seen < slashes; ++seen) {
        end = strchr(seen == 0 ? end : end + 1, '/');
    }
    if (szPath[0] != '/' || end == nullptr || end == szPath) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters: %s", szPath);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int length = static_cast<int>(end - szPath);
    if (length >= cbBuf) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    snprintf(szBuf, static_cast<size_t>(cbBuf), "%.*s", length, szPath);
    return 0;
}
