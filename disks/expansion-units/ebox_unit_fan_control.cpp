/*
 * Passes the fan speed setting to the first chip; 0 when it cannot.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitFanControl(KEST_EBOX_HANDLE *pHandle, int speed)
{
    return ebox::FirstChipCall(pHandle, &KEST_EBOX_OPS::FanControl, 0, speed);
}
