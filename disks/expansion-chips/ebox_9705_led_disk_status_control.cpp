#include "ebox_9705.h"

namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705LedDiskStatusControl(KEST_EBOX_HANDLE *pHandle, int state, int index)
{
    int early = 0;
    if (!mv::Ready(pHandle, 1, 0, QLIB_ERR_NOT_SUPPORTED_BY_MODEL, &early)) {
        return early;
    }
    if (!mv::Has(pHandle->ops.MaxDiskGet)) {
        return 0;
    }
    // A disk the chip does not serve has no LED here; that is no error.
    int bays = pHandle->ops.MaxDiskGet(pHandle);
    if (bays <= 0 || index < 0 || bays <= index) {
        return 0;
    }
    if (state != KEST_EBOX_LED_ON && state != KEST_EBOX_LED_OFF) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    unsigned int bit = 1u << index;
    return mv::RegisterChange(pHandle, mv::kRegLeds, bit, state == KEST_EBOX_LED_ON ? bit : 0);
}
