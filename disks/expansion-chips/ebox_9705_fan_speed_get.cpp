/*
 * Turns the fan mode of register 20 back into a speed; failures, a fan error and a unit that is
 * off give 1.
 */
#include "ebox_9705.h"

namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705FanSpeedGet(KEST_EBOX_HANDLE *pHandle)
{
    int early = 0;
    if (!mv::Ready(pHandle, 6, 1, QLIB_ERR_OPERATION_FAILED, &early)) {
        return early;
    }
    if (!mv::Has(pHandle->ops.IsPowerOn) || !mv::Has(pHandle->ops.WhichFanErr)) {
        return 1;
    }
    // Below 1 covers both off and unknown.
    if (pHandle->ops.IsPowerOn(pHandle, nullptr) < 1 ||
        pHandle->ops.WhichFanErr(pHandle, nullptr) != 0) {
        return 1;
    }
    unsigned int control = 0;
    if (!mv::ReadLocked(pHandle, mv::kRegControl, &control)) {
        return 1;
    }
    static const int kSpeedOfMode[] = {6, 5, 4, 1};
    // Mode 2 reads back as 4, though KESTEBox9705FanControl also sets it for 2 and 3.
    return kSpeedOfMode[control & mv::kFanMode];
}
