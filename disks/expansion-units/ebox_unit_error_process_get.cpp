/*
 * Reports a unit as in error when one of its chips is; the walk ends at the first such chip.
 */
#include "ebox_unit.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitErrorProcessGet(KEST_EBOX_HANDLE *pHandle, int *pInError)
{
    if (pHandle == nullptr || pInError == nullptr) {
        return 1;
    }
    for (KEST_EBOX_HANDLE *chip = ebox::FirstChip(pHandle); chip != nullptr; chip = chip->pNext) {
        if (chip->ops.ErrorProcessGet == nullptr) {
            continue;
        }
        int inError = 0;
        if (!chip->ops.ErrorProcessGet(chip, &inError)) {
            // An unreadable chip leaves the caller's pInError unwritten, so it holds an answer
            // only after a return of 1.
            return 0;
        }
        if (inError) {
            *pInError = 1;
            return 1;
        }
    }
    *pInError = 0;
    return 1;
}
