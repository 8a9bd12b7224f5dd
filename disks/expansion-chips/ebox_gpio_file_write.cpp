/*
 * Maps the platform's 0 to 1, other results to 0.
 */
#include "kest_ebox.h"
#include "plat_ebox_gpio.h"

int KESTEBoxGpioFileWrite(const char *szPath, unsigned int value)
{
    return PlatEBoxGpioWrite(szPath, value) == 0 ? 1 : 0;
}
