/*
 * Switches the disk LED bits together in one register change.
 */
#include "ebox_9705.h"

namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705LedDiskStatusAllControl(KEST_EBOX_HANDLE *pHandle, int state)
{
    int early = 0;
    // A chip in its error state is left alone and the call returns 1.
    if (!mv::Ready(pHandle, 1, 0, 0, &early)) {
        return early;
    }
    if (state != KEST_EBOX_LED_ON && state != KEST_EBOX_LED_OFF) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    return mv::RegisterChange(pHandle, mv::kRegLeds, mv::kDiskLeds,
                              state == KEST_EBOX_LED_ON ? mv::kDiskLeds : 0);
}
