/*
 * Sets one disk LED state on all chips of a unit.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitLedDiskStatusAllControl(KEST_EBOX_HANDLE *pHandle, int state)
{
    int result = 0;
    for (KEST_EBOX_HANDLE *chip = ebox::FirstChip(pHandle); chip != nullptr; chip = chip->pNext) {
        if (chip->ops.LedDiskStatusAllControl != nullptr) {
            // Each answer replaces the one before, so the last chip with the operation decides the
            // result.
            result = chip->ops.LedDiskStatusAllControl(chip, state);
        }
    }
    return result;
}
