#include "ebox_9705.h"

namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705WriteGpio(KEST_EBOX_HANDLE *pHandle, unsigned int word)
{
    if (pHandle == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // The data is taken on the write strobe; the bus always goes back to idle.
    if (!KESTEBoxGpioFileWrite(pHandle->szGpioPath, word | mv::kBusIdle)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return 0;
    }
    bool strobed = KESTEBoxGpioFileWrite(pHandle->szGpioPath, word | mv::kBusWriting);
    bool idle = KESTEBoxGpioFileWrite(pHandle->szGpioPath, word | mv::kBusIdle);
    if (!strobed || !idle) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return 0;
    }
    return 1;
}
