/*
 * Mutes the power supply buzzer through the first chip; a null handle is also logged, and both
 * failures give -1.
 */
#include "ebox_unit.h"
#include "qlib_log.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitPsuBuzzerMute(KEST_EBOX_HANDLE *pHandle)
{
    if (pHandle == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Wrong parameter");
        return -1;
    }
    return ebox::FirstChipCall(pHandle, &KEST_EBOX_OPS::PsuBuzzerMute, -1);
}
