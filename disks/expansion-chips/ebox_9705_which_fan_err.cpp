#include "ebox_9705.h"

namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705WhichFanErr(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue)
{
    (void)pValue;
    int early = 0;
    if (!mv::Ready(pHandle, 0, -1, QLIB_ERR_OPERATION_FAILED, &early)) {
        return early;
    }
    if (!mv::Has(pHandle->ops.IsPowerOn) || !mv::Has(pHandle->ops.FanCountGet)) {
        return -1;
    }
    // Fans of a unit that is off show nothing; a power state that cannot be
    // read tells nothing about them either.
    int power = pHandle->ops.IsPowerOn(pHandle, nullptr);
    if (power < 1) {
        return power;
    }
    int fans = pHandle->ops.FanCountGet(pHandle);
    if (fans < 1) {
        return fans;
    }
    unsigned int status = 0;
    if (!mv::ReadLocked(pHandle, mv::kRegStatus, &status)) {
        return -1;
    }
    return static_cast<int>(status & (fans >= 8 ? 0xFFu : (1u << fans) - 1));
}
