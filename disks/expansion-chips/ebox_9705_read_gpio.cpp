/*
 * Reads a register through the GPIO file: the address goes out with the bus idle, then with the
 * read strobe, and the hex text read back is parsed. It takes no semaphore; KESTEBoxGpioInfoGet
 * does that when asked to lock.
 */
#include <cstdlib>

#include "ebox_9705.h"

namespace ebox = kest::disks::ebox;
namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705ReadGpio(KEST_EBOX_HANDLE *pHandle, unsigned int reg, unsigned int *pValue)
{
    if (pHandle == nullptr || pValue == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    unsigned int address =
        pHandle->ops.GpioAddrGet != nullptr ? pHandle->ops.GpioAddrGet(pHandle, reg) : reg;
    if (!KESTEBoxGpioFileWrite(pHandle->szGpioPath, address | mv::kBusIdle)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return 0;
    }
    // The register shows while the read strobe is low; the bus always goes
    // back to idle.
    char value[ebox::kIdSize];
    // A failed strobe skips the read, but the idle write below still runs.
    bool read = KESTEBoxGpioFileWrite(pHandle->szGpioPath, address | mv::kBusReading) &&
                ebox::FileKey(pHandle->szGpioPath, ebox::kKeyGpio, value, sizeof value);
    bool idle = KESTEBoxGpioFileWrite(pHandle->szGpioPath, address | mv::kBusIdle);
    if (!read || !idle) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return 0;
    }
    *pValue = static_cast<unsigned int>(strtoul(value, nullptr, 16));
    return 1;
}
