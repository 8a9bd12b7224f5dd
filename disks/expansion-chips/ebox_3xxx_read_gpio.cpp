/*
 * Reads one chip register in two steps on the same attribute: write the address, then read the
 * value. Another write between the two would change which register is read.
 */
#include <cstdlib>

#include "ebox_3xxx.h"
#include "qlib_err.h"

namespace ebox = kest::disks::ebox;

int KESTEBox3xxxReadGpio(KEST_EBOX_HANDLE *pHandle, unsigned int reg, unsigned int *pValue)
{
    if (reg == 0 || pHandle == nullptr || pValue == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // The written address selects the register the attribute then shows.
    if (!KESTEBoxGpioFileWrite(pHandle->szGpioPath, reg << 7)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return 0;
    }
    // The value is hexadecimal text: "1F" gives 31, and text without digits gives 0.
    char value[ebox::kIdSize];
    if (!ebox::FileKey(pHandle->szGpioPath, ebox::kKeyGpio, value, sizeof value)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return 0;
    }
    *pValue = static_cast<unsigned int>(strtoul(value, nullptr, 16));
    return 1;
}
