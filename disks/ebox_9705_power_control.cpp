/*
 * Switches a unit's power by pulsing one bit of register 20. The slot, the register address and
 * the present state are settled first, so that the pulse starts only when a change is due.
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
    // Both writes below use this address word, so it is worked out before Wait.
    unsigned int address = 0;
    if (!mv::Has(pHandle->ops.IsPowerOn) || !mv::AddressOf(pHandle, mv::kRegControl, &address)) {
        return 0;
    }
    int power = pHandle->ops.IsPowerOn(pHandle, nullptr);
    if (power == -1) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return 0;
    }
    // Being in the wanted state already gives 0 but sets no error.
    if (power == state) {
        return 0;
    }
    if (!ebox::Wait(pHandle)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return 0;
    }
    // A pulse of the power line alone: the unit needs it longer to go off.
    int pulsed = KESTEBoxGpioInfoSet(pHandle, address | mv::kPowerLine, 0);
    if (pulsed) {
        ebox::Pause(state == 1 ? ebox::kPowerOnPulseUs : ebox::kPowerOffPulseUs);
    }
    // The address without the power-line bit puts the line back to 0.
    int released = KESTEBoxGpioInfoSet(pHandle, address, 0);
    if (!pulsed || !released || !ebox::Signal(pHandle)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
    }
    return pulsed && released ? 1 : 0;
}
