/*
 * Changes chosen outputs and keeps the others, by reading, merging and writing the control word
 * within one hold of the semaphore, so that two changes cannot undo each other.
 */
#include "ebox_3xxx.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::disks::ebox::sii {

int ControlWordChange(KEST_EBOX_HANDLE *pHandle, unsigned int mask, unsigned int bits,
                      Report report)
{
    if (!Wait(pHandle)) {
        if (report == Report::Log) {
            QLIB_LOG(LOG_ERR, "%s:%d Wait fail");
        } else {
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        }
        return 0;
    }
    unsigned int word = 0;
    int result = 0;
    if (KESTEBox3xxxAllInputInfoGet(pHandle, &word)) {
        // With word and mask 0x420 and bits 0x400 the result is 0x400. The bits are not masked, so
        // they must lie inside mask.
        result = KESTEBoxGpioInfoSet(pHandle, (word & ~mask) | bits, 0);
    }
    // Signal runs after a failed read or write too, and its own failure leaves the result
    // unchanged.
    if (!Signal(pHandle)) {
        if (report == Report::Log) {
            QLIB_LOG(LOG_ERR, "%s:%d Signal fail");
        } else {
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        }
    }
    return result;
}

int PowerOnOf(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue, int missing)
{
    if (pHandle->ops.IsPowerOn == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d IsPowerOn is not implemented");
        return missing;
    }
    return pHandle->ops.IsPowerOn(pHandle, pValue);
}

}  // namespace kest::disks::ebox::sii
