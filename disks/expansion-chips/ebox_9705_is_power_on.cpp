/*
 * Reads the power bit; the error state counts as powered on.
 */
#include "ebox_9705.h"

namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705IsPowerOn(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue)
{
    (void)pValue;
    return mv::BitReading(pHandle, mv::kRegStatus, mv::kPowerOn, 1);
}
