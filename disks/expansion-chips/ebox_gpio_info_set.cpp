/*
 * Writes a word, address and data combined, through the handle's WriteGpio, locking on request.
 */
#include "kest_ebox.h"
#include "qlib_log.h"

int KESTEBoxGpioInfoSet(KEST_EBOX_HANDLE *pHandle, unsigned int word, int lock)
{
    if (pHandle == nullptr) {
        return 0;
    }
    if (lock && !(pHandle->ops.Wait && pHandle->ops.Wait(pHandle))) {
        QLIB_LOG(LOG_ERR, "%s:%d Wait fail");
        return 0;
    }
    int result = 1;
    if (pHandle->ops.WriteGpio && !pHandle->ops.WriteGpio(pHandle, word)) {
        QLIB_LOG(LOG_ERR, "%s:%d Write GPIO fail");
        result = 0;
    }
    // A failed Signal is logged, but the write's result stands.
    if (lock && !(pHandle->ops.Signal && pHandle->ops.Signal(pHandle))) {
        QLIB_LOG(LOG_ERR, "%s:%d Signal fail");
    }
    return result;
}
