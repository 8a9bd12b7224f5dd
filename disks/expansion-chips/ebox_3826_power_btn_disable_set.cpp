/*
 * Disables or enables the unit's power button through one bit of the control word, and writes only
 * when the reported state differs.
 */
#include "ebox_3xxx.h"
#include "qlib_err.h"

namespace ebox = kest::disks::ebox;
namespace sii = kest::disks::ebox::sii;

int KESTEBox3826PowerBtnDisableSet(KEST_EBOX_HANDLE *pHandle, int disable)
{
    if (pHandle == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    int early = 0;
    if (!ebox::ChipReady(pHandle, 1, 0, &early)) {
        return early;
    }
    if (pHandle->ops.IsPowerBtnDisabled == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_NOT_SUPPORTED_BY_MODEL);
        return 0;
    }
    int disabled = pHandle->ops.IsPowerBtnDisabled(pHandle);
    if (disabled == -1) {
        return 0;
    }
    // Any nonzero request counts as 1, so disable = 5 matches a reported 1 and returns without a
    // write.
    if (disabled == (disable != 0 ? 1 : 0)) {
        return 1;
    }
    // The mask holds the button bit alone, so the other outputs keep their values.
    return sii::ControlWordChange(pHandle, sii::kWordButtonDisabled,
                                  disable != 0 ? sii::kWordButtonDisabled : 0,
                                  sii::Report::ErrorState);
}
