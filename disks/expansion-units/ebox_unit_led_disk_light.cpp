/*
 * Switches the disk lights on every chip of a unit that has the operation.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitLedDiskLight(KEST_EBOX_HANDLE *pHandle, int on)
{
    if (pHandle == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    for (KEST_EBOX_HANDLE *chip = ebox::FirstChip(pHandle); chip != nullptr; chip = chip->pNext) {
        if (chip->ops.LedDiskLight != nullptr && !chip->ops.LedDiskLight(chip, on)) {
            // Stops at the first failure; chips earlier in the chain keep the new setting.
            return 0;
        }
    }
    return 1;
}
