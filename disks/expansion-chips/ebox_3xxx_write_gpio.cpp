/*
 * Writes one word to the handle's GPIO attribute.
 */
#include "kest_ebox.h"
#include "qlib_err.h"

int KESTEBox3xxxWriteGpio(KEST_EBOX_HANDLE *pHandle, unsigned int word)
{
    if (pHandle == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // This slot is optional; when present, the word it returns is written instead of the caller's.
    if (pHandle->ops.Reserved != nullptr) {
        word = pHandle->ops.Reserved(pHandle, word);
    }
    if (!KESTEBoxGpioFileWrite(pHandle->szGpioPath, word)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return 0;
    }
    return 1;
}
