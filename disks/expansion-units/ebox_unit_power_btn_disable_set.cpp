/*
 * Passes the power button setting to the first chip; 0 when it cannot.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitPowerBtnDisableSet(KEST_EBOX_HANDLE *pHandle, int disable)
{
    return ebox::CheckedFirstChipCall(pHandle, &KEST_EBOX_OPS::PowerBtnDisableSet, 0, 0, disable);
}
