/*
 * Reads a register through the handle's ReadGpio, taking the semaphore around it when lock is set.
 */
#include "kest_ebox.h"
#include "qlib_log.h"

int KESTEBoxGpioInfoGet(unsigned int reg, KEST_EBOX_HANDLE *pHandle, unsigned int *pValue, int lock)
{
    if (reg == 0 || pHandle == nullptr || pValue == nullptr) {
        return 0;
    }
    if (lock && !(pHandle->ops.Wait && pHandle->ops.Wait(pHandle))) {
        QLIB_LOG(LOG_ERR, "%s:%d Wait fail");
        return 0;
    }
    int result = 1;
    // Without a ReadGpio the call succeeds and leaves *pValue as it was.
    if (pHandle->ops.ReadGpio && !pHandle->ops.ReadGpio(pHandle, reg, pValue)) {
        QLIB_LOG(LOG_ERR, "%s:%d Read GPIO fail");
        result = 0;
    }
    if (lock && !(pHandle->ops.Signal && pHandle->ops.Signal(pHandle))) {
        QLIB_LOG(LOG_ERR, "%s:%d Signal fail");
    }
    return result;
}
