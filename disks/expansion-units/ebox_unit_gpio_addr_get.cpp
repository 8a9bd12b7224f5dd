/*
 * Lets the first chip translate a register number, which otherwise comes back unchanged.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

unsigned int KESTEBoxUnitGpioAddrGet(KEST_EBOX_HANDLE *pHandle, unsigned int reg)
{
    return ebox::FirstChipCall(pHandle, &KEST_EBOX_OPS::GpioAddrGet, reg, reg);
}
