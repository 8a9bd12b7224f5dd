#ifndef KEST_DISKS_EBOX_CHIP_STEPS_H
#define KEST_DISKS_EBOX_CHIP_STEPS_H

// The steps every chip family's operations take: the chip's state, its
// semaphore, the supplies of a status register, the pulses and their pauses.

#include <cstring>

#include "core_clock.h"
#include "kest_ebox.h"

namespace kest::disks::ebox {

// The bare models whose units carry three bays per chip and their fan
// register at 6 (the `Unique` values).
inline bool IsThreeBayUnique(const char *szUnique)
{
    return strcmp(szUnique, "QR1811") == 0 || strcmp(szUnique, "QR1811rp") == 0 ||
           strcmp(szUnique, "QE1811") == 0;
}

// What a chip operation learns from the handle's ErrorProcessGet before it
// touches the chip (a handle without it is taken as ready).
enum class ChipState { Ready, InError, Unknown };
inline ChipState AskChipState(KEST_EBOX_HANDLE *pHandle)
{
    if (pHandle->ops.ErrorProcessGet == nullptr) {
        return ChipState::Ready;
    }
    int inError = 0;
    if (!pHandle->ops.ErrorProcessGet(pHandle, &inError)) {
        return ChipState::Unknown;
    }
    return inError ? ChipState::InError : ChipState::Ready;
}

// Whether a chip operation may touch the chip: false without a handle (the
// failure value), when the chip cannot tell its state (the failure value) or
// is in its error state (the operation's error-state value), with the value
// in *pEarly.
template <typename T>
bool ChipReady(KEST_EBOX_HANDLE *pHandle, T inError, T failure, T *pEarly)
{
    ChipState state = pHandle == nullptr ? ChipState::Unknown : AskChipState(pHandle);
    *pEarly = state == ChipState::InError ? inError : failure;
    return state == ChipState::Ready;
}

// The handle's own Wait and Signal; a handle without them cannot lock.
inline bool Wait(KEST_EBOX_HANDLE *pHandle)
{
    return pHandle->ops.Wait != nullptr && pHandle->ops.Wait(pHandle) != 0;
}
inline bool Signal(KEST_EBOX_HANDLE *pHandle)
{
    return pHandle->ops.Signal != nullptr && pHandle->ops.Signal(pHandle) != 0;
}

// The good supplies of a status register: their mask (bit 0 supply 1, bit 1
// supply 2) into *pMask and their number.
inline int CountSupplies(unsigned int status, unsigned int supply1, unsigned int supply2,
                         unsigned int *pMask)
{
    *pMask = ((status & supply1) != 0 ? 0x1 : 0) | ((status & supply2) != 0 ? 0x2 : 0);
    return ((*pMask & 0x1) != 0) + ((*pMask & 0x2) != 0);
}

// The pauses of the pulses and samples.
constexpr unsigned int kPowerOnPulseUs = 5 * 1000;
constexpr unsigned int kPowerOffPulseUs = 7 * 1000 * 1000;
constexpr unsigned int kBuzzerPulseUs = 10;
constexpr unsigned int kFanSampleUs = 100 * 1000;

inline void Pause(unsigned int microseconds)
{
    kest::core::clockPause(microseconds);
}

// The power pulse, inside a sequence that holds the semaphore: the word with
// the power line alone, a pause (the unit needs it longer to go off) and the
// word without it. True when both were written.
inline bool PowerPulse(KEST_EBOX_HANDLE *pHandle, unsigned int line, unsigned int rest, int state)
{
    bool pulsed = KESTEBoxGpioInfoSet(pHandle, line, 0) != 0;
    if (pulsed) {
        Pause(state == 1 ? kPowerOnPulseUs : kPowerOffPulseUs);
    }
    bool released = KESTEBoxGpioInfoSet(pHandle, rest, 0) != 0;
    return pulsed && released;
}

// The buzzer-mute pulse, inside a sequence that holds the semaphore: the word
// without the bit, with it and without it again, short pauses between. Once
// raised, the line is always lowered again. True when every word was written.
inline bool MutePulse(KEST_EBOX_HANDLE *pHandle, unsigned int quiet, unsigned int bit)
{
    if (!KESTEBoxGpioInfoSet(pHandle, quiet, 0)) {
        return false;
    }
    Pause(kBuzzerPulseUs);
    bool raised = KESTEBoxGpioInfoSet(pHandle, quiet | bit, 0) != 0;
    Pause(kBuzzerPulseUs);
    return KESTEBoxGpioInfoSet(pHandle, quiet, 0) && raised;
}

}  // namespace kest::disks::ebox

#endif
