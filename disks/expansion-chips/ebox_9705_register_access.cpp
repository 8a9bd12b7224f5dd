/*
 * Gives the 9705 operations their locked access to registers. BitReading checks the chip state and
 * reads under a lock of its own, while RegisterChange holds the semaphore across its read and
 * write so that no other holder changes the register in between.
 */
#include "ebox_9705.h"

namespace kest::disks::ebox::marvell {

bool AddressOf(KEST_EBOX_HANDLE *pHandle, unsigned int reg, unsigned int *pAddress)
{
    if (!Has(pHandle->ops.GpioAddrGet)) {
        return false;
    }
    *pAddress = pHandle->ops.GpioAddrGet(pHandle, reg);
    if (*pAddress == kNoAddress) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return false;
    }
    return true;
}

bool ReadLocked(KEST_EBOX_HANDLE *pHandle, unsigned int reg, unsigned int *pValue)
{
    if (!KESTEBoxGpioInfoGet(reg, pHandle, pValue, 1)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return false;
    }
    return true;
}

int BitReading(KEST_EBOX_HANDLE *pHandle, unsigned int reg, unsigned int bit, int inError)
{
    int early = 0;
    if (!Ready(pHandle, inError, -1, QLIB_ERR_OPERATION_FAILED, &early)) {
        return early;
    }
    unsigned int value = 0;
    if (!ReadLocked(pHandle, reg, &value)) {
        return -1;
    }
    return (value & bit) != 0 ? 1 : 0;
}

// Returns 1 or 0. The handle is used unchecked, so callers run Ready first.
int RegisterChange(KEST_EBOX_HANDLE *pHandle, unsigned int reg, unsigned int mask,
                   unsigned int bits)
{
    unsigned int address = 0;
    if (!AddressOf(pHandle, reg, &address)) {
        return 0;
    }
    if (!Wait(pHandle)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return 0;
    }
    unsigned int value = 0;
    // Both calls pass lock 0, as the semaphore is held. Reading 0xF5 with mask 0xC and bits 0x8
    // writes the data byte 0xF9.
    int result = KESTEBoxGpioInfoGet(reg, pHandle, &value, 0) &&
                 KESTEBoxGpioInfoSet(pHandle, address | (value & 0xFF & ~mask) | bits, 0);
    if (!result) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
    }
    // A failed Signal sets the error but not the result, since the write is already done.
    if (!Signal(pHandle)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
    }
    return result;
}

}  // namespace kest::disks::ebox::marvell
