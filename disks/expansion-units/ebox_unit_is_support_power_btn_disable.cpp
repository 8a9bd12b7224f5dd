/*
 * Tells whether a unit's power button can be disabled.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitIsSupportPowerBtnDisable(KEST_EBOX_HANDLE *pHandle)
{
    if (pHandle == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_EBOX_HANDLE *first = ebox::FirstChip(pHandle);
    if (first == nullptr) {
        return -1;
    }
    // Support is judged by whether the first chip has the query operation, which is not called.
    return first->ops.IsPowerBtnDisabled != nullptr ? 1 : 0;
}
