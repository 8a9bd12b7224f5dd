/*
 * Sets or clears the deep-sleep LED bit of register 17, and leaves the disk LED and buzzer bits
 * there alone.
 */
#include "ebox_9705.h"

namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705DeepSleepLedCtl(KEST_EBOX_HANDLE *pHandle, int on)
{
    int early = 0;
    if (!mv::Ready(pHandle, 0, 0, QLIB_ERR_OPERATION_FAILED, &early)) {
        return early;
    }
    return mv::RegisterChange(pHandle, mv::kRegLeds, mv::kDeepSleepLed,
                              on != 0 ? mv::kDeepSleepLed : 0);
}
