/*
 * Switches all five disk LED bits of the control word together, 0x1F for on and 0 for off.
 */
#include "ebox_3xxx.h"
#include "qlib_log.h"

namespace ebox = kest::disks::ebox;
namespace sii = kest::disks::ebox::sii;

int KESTEBox3xxxLedDiskStatusAllControl(KEST_EBOX_HANDLE *pHandle, int state)
{
    int early = 0;
    if (!ebox::ChipReady(pHandle, 1, 0, &early)) {
        return early;
    }
    // Another state is refused here, before the semaphore is taken or a word written.
    if (state != KEST_EBOX_LED_ON && state != KEST_EBOX_LED_OFF) {
        QLIB_LOG(LOG_ERR, "%s:%d Unsupport disk status led control");
        return 0;
    }
    unsigned int bits = state == KEST_EBOX_LED_ON ? sii::kWordDiskLeds : 0;
    return sii::ControlWordChange(pHandle, sii::kWordDiskLeds, bits, sii::Report::Log);
}
