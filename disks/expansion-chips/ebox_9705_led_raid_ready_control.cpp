/*
 * Replaces the RAID LED bits of the control register: mode 1 gives 0x4, mode 2 gives 0x8.
 */
#include "ebox_9705.h"

namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705LedRaidReadyControl(KEST_EBOX_HANDLE *pHandle, int mode)
{
    int early = 0;
    if (!mv::Ready(pHandle, 1, 0, QLIB_ERR_OPERATION_FAILED, &early)) {
        return early;
    }
    static const unsigned int kBitsOfMode[] = {0x0, 0x4, 0x8};
    // This check also keeps the table index in range.
    if (mode < 0 || mode > 2) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    return mv::RegisterChange(pHandle, mv::kRegControl, mv::kRaidLeds, kBitsOfMode[mode]);
}
