/*
 * Turns registers 16 to 30 into bus addresses: 20 gives 0x1000.
 */
#include "ebox_9705.h"

unsigned int KESTEBox9705GpioAddrGet(KEST_EBOX_HANDLE *pHandle, unsigned int reg)
{
    (void)pHandle;
    if (reg < 16 || reg > 30) {
        return kest::disks::ebox::marvell::kNoAddress;
    }
    return (reg - 16) << 10;
}
