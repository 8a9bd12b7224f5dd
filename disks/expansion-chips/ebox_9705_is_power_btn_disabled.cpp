/*
 * Reads the button bit; the error state gives 0, failure -1.
 */
#include "ebox_9705.h"

namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705IsPowerBtnDisabled(KEST_EBOX_HANDLE *pHandle)
{
    return mv::BitReading(pHandle, mv::kRegControl, mv::kButtonDisabled, 0);
}
