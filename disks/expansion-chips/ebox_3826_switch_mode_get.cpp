/*
 * Reads the switch-mode bit of register 5 as 1 or 0; failures come back negative.
 */
#include "ebox_3xxx.h"
#include "qlib_err.h"

namespace ebox = kest::disks::ebox;
namespace sii = kest::disks::ebox::sii;

int KESTEBox3826SwitchModeGet(KEST_EBOX_HANDLE *pHandle)
{
    if (pHandle == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int early = 0;
    if (!ebox::ChipReady(pHandle, -2, -1, &early)) {
        // Of the early results, only -2 sets the error state here.
        if (early == -2) {
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        }
        return early;
    }
    unsigned int control = 0;
    if (!KESTEBoxGpioInfoGet(sii::kRegControl, pHandle, &control, 1)) {
        return -1;
    }
    // Bit 0x20 decides: 0x30 gives 1, 0x10 gives 0.
    return (control & sii::kSwitchMode) != 0 ? 1 : 0;
}
