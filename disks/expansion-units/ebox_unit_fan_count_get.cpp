/*
 * Takes the fan count from the first chip alone; -1 when it has none to give.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitFanCountGet(KEST_EBOX_HANDLE *pHandle)
{
    return ebox::FirstChipCall(pHandle, &KEST_EBOX_OPS::FanCountGet, -1);
}
