/*
 * Forces the stream's written bytes to the disk with fsync, so that a late write error is still
 * reported.
 */
#include <unistd.h>

#include "kest_eas.h"
#include "qlib_err.h"

int KESTEASFlush(KEST_EAS_HANDLE *pHandle)
{
    if (pHandle == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (fsync(pHandle->fd) != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    return 0;
}
