/*
 * Mutes the buzzer by pulsing one bit of the LED register, whose other bits keep the values just
 * read.
 */
#include "ebox_9705.h"

namespace ebox = kest::disks::ebox;
namespace mv = kest::disks::ebox::marvell;

int KESTEBox9705PsuBuzzerMute(KEST_EBOX_HANDLE *pHandle)
{
    int early = 0;
    if (!mv::Ready(pHandle, 1, 0, QLIB_ERR_OPERATION_FAILED, &early)) {
        return early;
    }
    unsigned int address = 0;
    if (!mv::AddressOf(pHandle, mv::kRegLeds, &address)) {
        return 0;
    }
    if (!ebox::Wait(pHandle)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return 0;
    }
    unsigned int value = 0;
    // The lock argument is 0 because the semaphore is already held here.
    int result = KESTEBoxGpioInfoGet(mv::kRegLeds, pHandle, &value, 0);
    // The idle word: address, low data byte, mute bit clear.
    const unsigned int quiet = address | (value & 0xFF & ~mv::kBuzzerMute);
    result = result && ebox::MutePulse(pHandle, quiet, mv::kBuzzerMute);
    if (!result || !ebox::Signal(pHandle)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
    }
    return result ? 1 : 0;
}
