/*
 * Passes the requested power state to the first chip; 0 when it cannot.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitPowerControl(KEST_EBOX_HANDLE *pHandle, int state)
{
    return ebox::FirstChipCall(pHandle, &KEST_EBOX_OPS::PowerControl, 0, state);
}
