/*
 * Counts the good power supplies and puts their mask in *pMask; a chip in its error state reports
 * both as good.
 */
#include "ebox_9705.h"

namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705RedandantPowerStatGet(KEST_EBOX_HANDLE *pHandle, unsigned int *pMask)
{
    if (pMask == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int early = 0;
    if (!mv::Ready(pHandle, 2, -1, QLIB_ERR_OPERATION_FAILED, &early)) {
        if (early == 2) {
            *pMask = 0x3;
        }
        return early;
    }
    *pMask = 0;
    if (!mv::Has(pHandle->ops.IsPowerOn)) {
        return -1;
    }
    int power = pHandle->ops.IsPowerOn(pHandle, nullptr);
    // Off (0) and unreadable (-1) are passed on, with the mask already 0.
    if (power < 1) {
        return power;
    }
    unsigned int status = 0;
    if (!KESTEBoxGpioInfoGet(mv::kRegStatus, pHandle, &status, 1)) {
        return -1;
    }
    // With the second supply alone good, the mask is 0x2 and the count 1.
    return kest::disks::ebox::CountSupplies(status, mv::kSupply1, mv::kSupply2, pMask);
}
