/*
 * Switches a unit's power with one pulse of the power line under the semaphore, when the present
 * state is known and differs from the wanted one.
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
    if (power == -1 || power == state) {
        return 0;
    }
    if (!ebox::Wait(pHandle)) {
        QLIB_LOG(LOG_ERR, "%s:%d Wait fail");
        return 0;
    }
    // The other outputs are written as 0 by the pulse.
    bool pulsed = ebox::PowerPulse(pHandle, sii::kWordPowerLine, 0, state);
    // Signal follows a failed pulse too; a failed Signal is logged and does not change the result.
    if (!ebox::Signal(pHandle)) {
        QLIB_LOG(LOG_ERR, "%s:%d Signal fail");
    }
    return pulsed ? 1 : 0;
}
