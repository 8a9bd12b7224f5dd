/*
 * Tells the power state from a value already read, or from a fresh reading of the status register
 * when pValue is null.
 */
#include "ebox_3xxx.h"

namespace ebox = kest::disks::ebox;
namespace sii = kest::disks::ebox::sii;

int KESTEBox3xxxIsPowerOn(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue)
{
    int early = 0;
    if (!ebox::ChipReady(pHandle, 1, -1, &early)) {
        return early;
    }
    unsigned int value = 0;
    if (pValue != nullptr) {
        value = *pValue;
    } else if (!KESTEBoxGpioInfoGet(sii::kRegStatus, pHandle, &value, 1)) {
        return -1;
    }
    // The bit means off: 0x2 gives 0.
    return (value & sii::kPowerOff) == 0 ? 1 : 0;
}
