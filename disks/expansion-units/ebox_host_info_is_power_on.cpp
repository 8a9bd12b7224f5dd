/*
 * Asks a record's own handle for its power state; -1 means it has no such operation.
 */
#include "kest_ebox.h"

int KESTEBoxHostInfoIsPowerOn(KEST_EBOX_HOST_INFO *pInfo)
{
    if (pInfo == nullptr) {
        return 0;
    }
    KEST_EBOX_HANDLE *handle = &pInfo->handle;
    return handle->ops.IsPowerOn != nullptr ? handle->ops.IsPowerOn(handle, nullptr) : -1;
}
