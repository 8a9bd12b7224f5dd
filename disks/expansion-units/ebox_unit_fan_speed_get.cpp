/*
 * Asks the first chip for the fan speed; 1 stands in without one.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitFanSpeedGet(KEST_EBOX_HANDLE *pHandle)
{
    return ebox::FirstChipCall(pHandle, &KEST_EBOX_OPS::FanSpeedGet, 1);
}
