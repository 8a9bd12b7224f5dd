/*
 * Looks up a share by name and copies its path to the caller. A failure returns -1 and leaves
 * szPath untouched.
 */
#include <cstring>

#include "kest_share.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSharePathGet(const char *szName, char *szPath, int cbPath)
{
    if (szName == nullptr || szPath == nullptr || cbPath <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KESTSHARE *share = nullptr;
    int rc = KESTShareGet(szName, &share);
    if (rc == 0 && share->szPath[0] == '\0') {
        QLIB_LOG(LOG_ERR, "%s:%d Cannot get the path of %s.", szName);
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        rc = -1;
    }
    // A cut path would name another folder.
    if (rc == 0 && strlen(share->szPath) >= static_cast<size_t>(cbPath)) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        rc = -1;
    }
    if (rc == 0) {
        strcpy(szPath, share->szPath);
    }
    // Reached on success and failure alike, so the record is released just here, after its path
    // was copied.
    KESTShareFree(share);
    return rc;
}
