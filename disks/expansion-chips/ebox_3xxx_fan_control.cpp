/*
 * Turns a speed from 1 to 9 into the two fan bits of the control word.
 */
#include "ebox_3xxx.h"
#include "qlib_log.h"

namespace ebox = kest::disks::ebox;
namespace sii = kest::disks::ebox::sii;

int KESTEBox3xxxFanControl(KEST_EBOX_HANDLE *pHandle, int speed)
{
    int early = 0;
    if (!ebox::ChipReady(pHandle, 1, 0, &early)) {
        return early;
    }
    unsigned int bits = 0;
    if (speed == 1) {
        bits = sii::kWordFans;
    } else if (speed >= 2 && speed <= 4) {
        bits = sii::kWordFanB;
    } else if (speed == 5) {
        bits = sii::kWordFanA;
    } else if (speed < 6 || speed > 9) {
        // Speeds 6 to 9 pass this test with bits still 0, which clears both fan bits; 0 and 10 are
        // refused.
        QLIB_LOG(LOG_ERR, "%s:%d Unsupport fan control");
        return 0;
    }
    return sii::ControlWordChange(pHandle, sii::kWordFans, bits, sii::Report::Log);
}
