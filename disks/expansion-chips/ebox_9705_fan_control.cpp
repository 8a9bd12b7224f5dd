/*
 * Maps a speed from 1 to 9 to the two-bit fan mode in register 20.
 */
#include "ebox_9705.h"

namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705FanControl(KEST_EBOX_HANDLE *pHandle, int speed)
{
    int early = 0;
    if (!mv::Ready(pHandle, 1, 0, QLIB_ERR_OPERATION_FAILED, &early)) {
        return early;
    }
    // The fan mode of speeds 1 to 9.
    static const unsigned int kModeOfSpeed[] = {3, 2, 2, 2, 1, 0, 0, 0, 0};
    // The check keeps the table index within 0 to 8; speed 5 takes entry 4, mode 1.
    if (speed < 1 || speed > 9) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    return mv::RegisterChange(pHandle, mv::kRegControl, mv::kFanMode, kModeOfSpeed[speed - 1]);
}
