/*
 * Answers 1 when the status register shows a failed fan, 0 when it does not and -1 when that
 * cannot be told, sampling up to three times.
 */
#include "ebox_3xxx.h"

namespace ebox = kest::disks::ebox;
namespace sii = kest::disks::ebox::sii;

int KESTEBox3xxxSingleFanErr(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue)
{
    int early = 0;
    if (!ebox::ChipReady(pHandle, 0, -1, &early)) {
        return early;
    }
    // A failure shows only while the unit is on; three clean samples clear it.
    for (int sample = 0; sample < 3; ++sample) {
        if (sample > 0) {
            ebox::Pause(ebox::kFanSampleUs);
        }
        unsigned int status = 0;
        if (pValue != nullptr) {
            status = *pValue;
        } else if (!KESTEBoxGpioInfoGet(sii::kRegStatus, pHandle, &status, 1)) {
            // Once one sample has passed without a failure, a failed read gives 0 instead of -1.
            return sample == 0 ? -1 : 0;
        }
        // 0x1 counts as a failure; 0x3 does not, as the power-off bit is set.
        if ((status & sii::kSingleFanFailed) != 0 && (status & sii::kPowerOff) == 0) {
            return 1;
        }
    }
    return 0;
}
