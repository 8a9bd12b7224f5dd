/*
 * Sets or clears the button bit, after asking the handle for its present state so that an unneeded
 * register write is avoided.
 */
#include "ebox_9705.h"

namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705PowerBtnDisableSet(KEST_EBOX_HANDLE *pHandle, int disable)
{
    int early = 0;
    if (!mv::Ready(pHandle, 1, 0, QLIB_ERR_OPERATION_FAILED, &early)) {
        return early;
    }
    if (!mv::Has(pHandle->ops.IsPowerBtnDisabled)) {
        return 0;
    }
    int disabled = pHandle->ops.IsPowerBtnDisabled(pHandle);
    if (disabled == -1) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return 0;
    }
    // Any nonzero disable counts as 1, to compare with the 0 or 1 read.
    if (disabled == (disable != 0 ? 1 : 0)) {
        return 1;
    }
    return mv::RegisterChange(pHandle, mv::kRegControl, mv::kButtonDisabled,
                              disable != 0 ? mv::kButtonDisabled : 0);
}
