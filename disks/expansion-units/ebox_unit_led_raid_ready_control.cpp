/*
 * Passes the RAID ready LED mode to the first chip; 0 when it cannot.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitLedRaidReadyControl(KEST_EBOX_HANDLE *pHandle, int mode)
{
    return ebox::FirstChipCall(pHandle, &KEST_EBOX_OPS::LedRaidReadyControl, 0, mode);
}
