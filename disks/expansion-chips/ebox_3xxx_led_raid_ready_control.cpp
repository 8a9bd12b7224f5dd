/*
 * Sets the pair of RAID LED bits from a mode of 0 to 2, which indexes a small table.
 */
#include "ebox_3xxx.h"
#include "qlib_log.h"

namespace ebox = kest::disks::ebox;
namespace sii = kest::disks::ebox::sii;

int KESTEBox3xxxLedRaidReadyControl(KEST_EBOX_HANDLE *pHandle, int mode)
{
    int early = 0;
    if (!ebox::ChipReady(pHandle, 1, 0, &early)) {
        return early;
    }
    static const unsigned int kModeBits[] = {0, sii::kWordRaidLed1, sii::kWordRaidLed2};
    if (mode < 0 || mode > 2) {
        QLIB_LOG(LOG_ERR, "%s:%d Unsupport raid ready led control");
        return 0;
    }
    // Both bits are in the mask, so choosing one clears the other, and mode 0 clears both.
    return sii::ControlWordChange(pHandle, sii::kWordRaidLeds, kModeBits[mode], sii::Report::Log);
}
