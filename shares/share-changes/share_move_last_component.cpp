/*
 * Copies the last part of a path, which must contain a slash, into the caller's buffer, failing
 * instead of cutting the name short.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "kest_share_change.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"

int ShareMoveLastComponent(const char *szPath, char *szBuf, int cbBuf)
{
    if (szPath == nullptr || strchr(szPath, '/') == nullptr || szBuf == nullptr || cbBuf < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters: %s", szPath != nullptr ? szPath : "(null)");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const std::string last = kest::base::PathName(szPath);
    // A name of exactly cbBuf bytes is refused, because the terminating null needs one more.
    if (last.size() >= static_cast<size_t>(cbBuf)) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", last.c_str());
    return 0;
}
