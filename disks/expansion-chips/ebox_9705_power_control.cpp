/*
 * Switches the unit on or off with a timed pulse on the power line, sent under the semaphore after
 * the present power state was read.
 */
#include "ebox_9705.h"

namespace ebox = kest::disks::ebox;
namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705PowerControl(KEST_EBOX_HANDLE *pHandle, int state)
{
    int early = 0;
    if (!mv::Ready(pHandle, 1, 0, QLIB_ERR_OPERATION_FAILED, &early)) {
        return early;
    }
    unsigned int address = 0;
    // The address is settled before Wait, so this exit holds no semaphore.
    if (!mv::Has(pHandle->ops.IsPowerOn) || !mv::AddressOf(pHandle, mv::kRegControl, &address)) {
        return 0;
    }
    int power = pHandle->ops.IsPowerOn(pHandle, nullptr);
    if (power == -1) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return 0;
    }
    if (power == state) {
        return 0;
    }
    if (!ebox::Wait(pHandle)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return 0;
    }
    // The other bits of register 20 are written as 0 by the pulse.
    bool pulsed = ebox::PowerPulse(pHandle, address | mv::kPowerLine, address, state);
    // Signal stands first in the test, so it runs even when the pulse failed.
    if (!ebox::Signal(pHandle) || !pulsed) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
    }
    return pulsed ? 1 : 0;
}
