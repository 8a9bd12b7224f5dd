/*
 * Reduces the status register to a speed of 1, 4 or 6, where 1 also covers a failed read, a failed
 * fan and a unit that is off.
 */
#include "ebox_3xxx.h"

namespace ebox = kest::disks::ebox;
namespace sii = kest::disks::ebox::sii;

int KESTEBox3xxxFanSpeedGet(KEST_EBOX_HANDLE *pHandle)
{
    int early = 0;
    if (!ebox::ChipReady(pHandle, 6, 1, &early)) {
        return early;
    }
    unsigned int status = 0;
    if (!KESTEBoxGpioInfoGet(sii::kRegStatus, pHandle, &status, 1)) {
        return 1;
    }
    int power = sii::PowerOnOf(pHandle, &status, -1);
    if (power == -1 || (status & sii::kSingleFanFailed) != 0) {
        return 1;
    }
    if (power == 0) {
        return 1;
    }
    // With power on and no failure, 0x8 gives 4.
    return (status & sii::kFanReport) != 0 ? 4 : 6;
}
