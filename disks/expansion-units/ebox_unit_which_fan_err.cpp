/*
 * Asks the first chip which fan failed; -1 when it cannot be asked.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitWhichFanErr(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue)
{
    return ebox::FirstChipCall(pHandle, &KEST_EBOX_OPS::WhichFanErr, -1, pValue);
}
