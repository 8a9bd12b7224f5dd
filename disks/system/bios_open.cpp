/*
 * Opens KEST_BIOS_DEVICE through the platform call and returns its result unchanged.
 */
#include "kest_bios.h"
#include "plat_bios.h"

int KESTBiosOpen(void)
{
    return PlatBiosOpen(KEST_BIOS_DEVICE);
}
