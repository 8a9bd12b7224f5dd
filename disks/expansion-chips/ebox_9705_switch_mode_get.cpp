/*
 * Reads the switch bit; the error state gives -2, failure -1.
 */
#include "ebox_9705.h"

namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705SwitchModeGet(KEST_EBOX_HANDLE *pHandle)
{
    return mv::BitReading(pHandle, mv::kRegSwitch, mv::kSwitchMode, -2);
}
