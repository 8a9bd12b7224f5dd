/*
 * Places the register number at bit 7: register 4 becomes 0x200.
 */
#include "kest_ebox.h"

unsigned int KESTEBox3xxxGpioAddrGet(KEST_EBOX_HANDLE *pHandle, unsigned int reg)
{
    (void)pHandle;
    return reg << 7;
}
