/*
 * Reads a GPIO register through the first chip; 0 when it cannot be asked.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitReadGpio(KEST_EBOX_HANDLE *pHandle, unsigned int reg, unsigned int *pValue)
{
    return ebox::FirstChipCall(pHandle, &KEST_EBOX_OPS::ReadGpio, 0, reg, pValue);
}
