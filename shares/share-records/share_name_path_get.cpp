/*
 * Reduces a share path to the base path of its volume, copied into the caller's buffer.
 */
#include <cstring>

#include "kest_share.h"
#include "kest_volume.h"
#include "qlib_err.h"

int KESTShareNamePathGet(const char *szSharePath, char *szVolPath, int sizeVolPath)
{
    QLIB_ARG_CHECK(((void *)0) != szSharePath, 0, -1);
    QLIB_ARG_CHECK(((void *)0) != szVolPath, 0, -1);
    QLIB_ARG_CHECK(0 < sizeVolPath, sizeVolPath, -1);
    KEST_VOLUME_PATH volume = {};
    if (KESTVolumePathParse(szSharePath, &volume) != 0) {
        QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
        return -1;
    }
    // The terminating NUL needs a byte too: a base path of 8 characters needs a buffer of 9.
    if (strlen(volume.szBasePath) >= static_cast<size_t>(sizeVolPath)) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    strcpy(szVolPath, volume.szBasePath);
    return 0;
}
