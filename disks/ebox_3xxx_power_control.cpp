/*
 * Switches a unit's power by pulsing its power line, after checking that the present state differs
 * from the wanted one.
 */
#include "ebox_3xxx.h"
#include "qlib_log.h"

namespace ebox = kest::disks::ebox;
namespace sii = kest::disks::ebox::sii;

int KESTEBox3xxxPowerControl(KEST_EBOX_HANDLE *pHandle, int state)
{
    int early = 0;
    if (!ebox::ChipReady(pHandle, 1, 0, &early)) {
        return early;
    }
    int power = sii::PowerOnOf(pHandle, nullptr, -1);
    // A unit already in the wanted state gives 0, the same as a failure.
    if (power == -1 || power == state) {
        return 0;
    }
    if (!ebox::Wait(pHandle)) {
        QLIB_LOG(LOG_ERR, "%s:%d Wait fail");
        return 0;
    }
    // A pulse of the power line alone: the unit needs it longer to go off.
    int pulsed = KESTEBoxGpioInfoSet(pHandle, sii::kWordPowerLine, 0);
    if (pulsed) {
        ebox::Pause(state == 1 ? ebox::kPowerOnPulseUs : ebox::kPowerOffPulseUs);
    }
    // The line is released even when raising it failed, and only both writes succeeding give 1.
    int released = KESTEBoxGpioInfoSet(pHandle, 0, 0);
    if (!ebox::Signal(pHandle)) {
        QLIB_LOG(LOG_ERR, "%s:%d Signal fail");
    }
    return pulsed && released ? 1 : 0;
}
