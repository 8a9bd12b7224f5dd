/*
 * Asks the first chip whether the power button is disabled; 0 when it cannot tell.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitIsPowerBtnDisabled(KEST_EBOX_HANDLE *pHandle)
{
    return ebox::CheckedFirstChipCall(pHandle, &KEST_EBOX_OPS::IsPowerBtnDisabled, 0, 0);
}
