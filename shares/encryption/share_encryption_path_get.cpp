/*
 * Works out the path of a share's encrypted folder from the share's own path and keeps it in the
 * context: "/volume1/docs" gives "/volume1/@docs@". A path already filled in is returned as it
 * stands, so later calls do no work.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "kest_share_enc.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTShareEncryptionPathGet(KEST_SHARE_ENC_CTX *pCtx)
{
    QLIB_ARG_CHECK(nullptr != pCtx, 0, -1);
    if (pCtx->pShare == nullptr || pCtx->pShare->szPath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (pCtx->szEncPath[0] != '\0') {
        return 0;
    }
    const char *path = pCtx->pShare->szPath;
    const std::string name = kest::base::PathName(path);
    if (strchr(path, '/') == nullptr || name.empty()) {
        QLIB_LOG(LOG_ERR, "%s:%d [%s] path error", path);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // "@name@" beside the share's folder.
    int written = snprintf(pCtx->szEncPath, sizeof pCtx->szEncPath, "%s@%s@",
                           kest::base::PathUpToName(path).c_str(), name.c_str());
    // snprintf returns the length it wanted, so a result equal to the buffer size is already cut.
    // The field is emptied because the early return above would take a cut path for a finished
    // one.
    if (written < 0 || static_cast<size_t>(written) >= sizeof pCtx->szEncPath) {
        pCtx->szEncPath[0] = '\0';
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
