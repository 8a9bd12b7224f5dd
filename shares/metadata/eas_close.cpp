/*
 * Frees the table, drops a held lock and frees the handle even when unlocking fails; the
 * descriptor stays open for the caller.
 */
#include <cstdlib>

#include "eas_layout.h"
#include "qlib_err.h"

int KESTEASClose(KEST_EAS_HANDLE *pHandle)
{
    if (pHandle == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::shares::eas::FreeTable(pHandle);
    int rc = 0;
    if (pHandle->lockState != KEST_EAS_LOCK_NONE &&
        KESTEASLockSet(pHandle, KEST_EAS_LOCK_NONE) != 0) {
        rc = -1;
    }
    free(pHandle);
    return rc;
}
