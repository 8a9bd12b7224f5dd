/*
 * Gets the redundant power supply state from the first chip.
 */
#include "ebox_unit.h"
#include "qlib_log.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitRedundantPowerStatGet(KEST_EBOX_HANDLE *pHandle, unsigned int *pMask)
{
    if (pHandle == nullptr) {
        return -1;
    }
    if (pMask == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Wrong parameter");
        return -1;
    }
    // Checked separately because FirstChipCall would answer 0 both for a missing chip and for a
    // missing operation.
    if (ebox::FirstChip(pHandle) == nullptr) {
        return -1;
    }
    return ebox::FirstChipCall(pHandle, &KEST_EBOX_OPS::RedundantPowerStatGet, 0, pMask);
}
