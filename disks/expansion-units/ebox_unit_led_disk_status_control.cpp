#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitLedDiskStatusControl(KEST_EBOX_HANDLE *pHandle, int state, int index)
{
    // The unit's disk index runs through its chips' bays in chain order.
    for (KEST_EBOX_HANDLE *chip = ebox::FirstChip(pHandle); chip != nullptr; chip = chip->pNext) {
        int bays = KESTEBoxMaxDiskGet(chip);
        if (bays < 0) {
            return 0;
        }
        if (bays > index) {
            if (chip->ops.LedDiskStatusControl == nullptr) {
                return 0;
            }
            return chip->ops.LedDiskStatusControl(chip, state, index);
        }
        index -= bays;
    }
    return 0;
}
