/*
 * Builds a mask of failed fans, bit 0 for fan 0, from three samples of a register chosen by model.
 * A result of 0 means no failure or a unit that is not on.
 */
#include "ebox_3xxx.h"

namespace ebox = kest::disks::ebox;
namespace sii = kest::disks::ebox::sii;

int KESTEBox3xxxWhichFanErr(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue)
{
    (void)pValue;
    int early = 0;
    if (!ebox::ChipReady(pHandle, 0, -1, &early)) {
        return early;
    }
    if (pHandle->ops.FanCountGet == nullptr || pHandle->ops.UniqueGet == nullptr) {
        return -1;
    }
    int fans = pHandle->ops.FanCountGet(pHandle);
    // A count of 0 comes back as an empty mask, and a negative count as the error it is.
    if (fans < 1) {
        return fans;
    }
    const char *model = pHandle->ops.UniqueGet(pHandle);
    const bool rackUnit =
        strcmp(model, "Kestrava-QR1811") == 0 || strcmp(model, "Kestrava-QR1811rp") == 0;
    const bool threeBay = rackUnit || strcmp(model, "Kestrava-QE1811") == 0;
    const unsigned int reg = threeBay ? sii::kRegThreeBay : sii::kRegFanQE713;
    // Three fans give 0x7. Shifting a 32-bit value by 32 is undefined, hence the separate case.
    const unsigned int fanBits = fans >= 32 ? ~0u : (1u << fans) - 1;
    // A fan failed when any of three samples shows it.
    unsigned int failed = 0;
    for (int sample = 0; sample < 3; ++sample) {
        if (sample > 0) {
            ebox::Pause(ebox::kFanSampleUs);
        }
        unsigned int value = 0;
        if (!KESTEBoxGpioInfoGet(reg, pHandle, &value, 1)) {
            return -1;
        }
        int power = sii::PowerOnOf(pHandle, &value, -1);
        if (power != 1) {
            // Only a missing IsPowerOn gives -1; otherwise a unit not on gives 0, even if an
            // earlier sample showed a failure.
            return power == -1 && pHandle->ops.IsPowerOn == nullptr ? -1 : 0;
        }
        // The fan bits start at bit 2: 0x14 with three fans gives 0x5, fans 0 and 2.
        failed |= (value >> 2) & fanBits;
    }
    if (rackUnit) {
        // The rack units wire fans 0 and 2 the other way round.
        unsigned int fan0 = failed & 0x1;
        unsigned int fan2 = failed & 0x4;
        // Bits 0 and 2 change places and the rest stay: 0x3 becomes 0x6.
        failed = (failed & ~0x5u) | (fan0 << 2) | (fan2 >> 2);
    }
    return static_cast<int>(failed);
}
