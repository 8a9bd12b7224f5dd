/*
 * Asks the first chip for the power state; -1 when it cannot be asked.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitIsPowerOn(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue)
{
    return ebox::FirstChipCall(pHandle, &KEST_EBOX_OPS::IsPowerOn, -1, pValue);
}
