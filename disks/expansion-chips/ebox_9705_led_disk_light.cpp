#include "ebox_9705.h"

namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705LedDiskLight(KEST_EBOX_HANDLE *pHandle, int on)
{
    int early = 0;
    if (!mv::Ready(pHandle, 0, 0, QLIB_ERR_OPERATION_FAILED, &early)) {
        return early;
    }
    // The disk LEDs are lit while the bit is clear.
    return mv::RegisterChange(pHandle, mv::kRegLeds, mv::kDiskLightOff,
                              on != 0 ? 0 : mv::kDiskLightOff);
}
