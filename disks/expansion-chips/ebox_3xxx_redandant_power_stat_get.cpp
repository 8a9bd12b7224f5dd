/*
 * Reports the unit's two power supplies as a count and a bit mask.
 */
#include "ebox_3xxx.h"

namespace ebox = kest::disks::ebox;
namespace sii = kest::disks::ebox::sii;

int KESTEBox3xxxRedandantPowerStatGet(KEST_EBOX_HANDLE *pHandle, unsigned int *pMask)
{
    if (pHandle == nullptr || pMask == nullptr) {
        return -1;
    }
    switch (ebox::AskChipState(pHandle)) {
    // In the error state no register is read, and the answer is fixed at two supplies.
    case ebox::ChipState::InError:
        *pMask = 0x3;
        return 2;
    case ebox::ChipState::Unknown:
        return -1;
    case ebox::ChipState::Ready:
        break;
    }
    *pMask = 0;
    unsigned int status = 0;
    // Only an unknown power state fails; a unit that is off still has its supplies counted.
    if (!KESTEBoxGpioInfoGet(sii::kRegStatus, pHandle, &status, 1) ||
        sii::PowerOnOf(pHandle, &status, -1) == -1) {
        return -1;
    }
    return kest::disks::ebox::CountSupplies(status, sii::kSupply1, sii::kSupply2, pMask);
}
