/*
 * Adds up the bays of the chips in a unit's chain.
 */
#include "ebox_unit.h"
#include "qlib_log.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitDiskCountGet(KEST_EBOX_HANDLE *pHandle)
{
    if (pHandle == nullptr) {
        return -1;
    }
    int count = 0;
    for (KEST_EBOX_HANDLE *chip = ebox::FirstChip(pHandle); chip != nullptr; chip = chip->pNext) {
        if (chip->ops.MaxDiskGet == nullptr) {
            // A chip that cannot tell its bays adds nothing, whereas one that fails makes the
            // whole count -1, so no partial sum is returned.
            continue;
        }
        int bays = chip->ops.MaxDiskGet(chip);
        if (bays < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to get disk number of host %u", chip->hostNum);
            return -1;
        }
        count += bays;
    }
    return count;
}
