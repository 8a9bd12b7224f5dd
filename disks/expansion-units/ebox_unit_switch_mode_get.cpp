/*
 * Asks the first chip for the switch mode; -1 when it cannot.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitSwitchModeGet(KEST_EBOX_HANDLE *pHandle)
{
    return ebox::CheckedFirstChipCall(pHandle, &KEST_EBOX_OPS::SwitchModeGet, -1, -1);
}
