/*
 * Passes the deep sleep LED switch to the first chip; a chip without the operation gives 1, a null
 * unit 0.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitDeepSleepLedCtl(KEST_EBOX_HANDLE *pHandle, int on)
{
    return ebox::CheckedFirstChipCall(pHandle, &KEST_EBOX_OPS::DeepSleepLedCtl, 0, 1, on);
}
