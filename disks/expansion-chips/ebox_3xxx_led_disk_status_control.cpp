/*
 * Switches the status LED of one bay, whose index counts from 0, and leaves the other bays as they
 * are.
 */
#include "ebox_3xxx.h"
#include "qlib_log.h"

namespace ebox = kest::disks::ebox;
namespace sii = kest::disks::ebox::sii;

int KESTEBox3xxxLedDiskStatusControl(KEST_EBOX_HANDLE *pHandle, int state, int index)
{
    int early = 0;
    if (!ebox::ChipReady(pHandle, 1, 0, &early)) {
        return early;
    }
    if (pHandle->ops.MaxDiskGet == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d MaxDiskGet is not implemented");
        return 0;
    }
    int bays = pHandle->ops.MaxDiskGet(pHandle);
    // The bay count bounds the shift below. Index 4 gives 0x10, the last disk LED bit, while 5
    // would give 0x20, a fan bit.
    if (bays <= 0 || index < 0 || bays <= index) {
        return 0;
    }
    if (state != KEST_EBOX_LED_ON && state != KEST_EBOX_LED_OFF) {
        QLIB_LOG(LOG_ERR, "%s:%d Unsupport disk status led control");
        return 0;
    }
    unsigned int bit = 1u << index;
    return sii::ControlWordChange(pHandle, bit, state == KEST_EBOX_LED_ON ? bit : 0,
                                  sii::Report::Log);
}
