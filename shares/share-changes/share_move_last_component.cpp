#include <cstdio>
#include <cstring>

#include "kest_share_change.h"
#include "qlib_err.h"
#include "qlib_log.h"

int ShareMoveLastComponent(const char *szPath, char *szBuf, int cbBuf)
{
    const char *slash = szPath != nullptr ? strrchr(szPath, '/') : nullptr;
    if (slash == nullptr || szBuf == nullptr || cbBuf < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters: %s", szPath != nullptr ? szPath : "(null)");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (strlen(slash + 1) >= static_cast<size_t>(cbBuf)) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", slash + 1);
    return 0;
}
