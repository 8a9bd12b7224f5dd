#ifndef KEST_DISKS_EBOX_9705_H
#define KEST_DISKS_EBOX_9705_H

// What the Marvell 88SM9705 operations share. The chip's 8-bit registers are
// read and written one at a time through a strobed bus; the operations report
// through the error state and log nothing themselves.

#include "expansion-units/ebox_chip_steps.h"
#include "expansion-units/ebox_info_file.h"
#include "qlib_err.h"

namespace kest::disks::ebox::marvell {

constexpr unsigned int kRegLeds = 17;
constexpr unsigned int kRegStatus = 18;
constexpr unsigned int kRegSwitch = 19;
constexpr unsigned int kRegControl = 20;

// The address of a register that does not exist.
constexpr unsigned int kNoAddress = 255;

// The strobes of a bus word, both active low: idle, reading (the read strobe
// 0x200 low) and writing (the write strobe 0x100 low).
constexpr unsigned int kBusIdle = 0x300;
constexpr unsigned int kBusReading = 0x100;
constexpr unsigned int kBusWriting = 0x200;

// Register 17.
constexpr unsigned int kDiskLeds = 0x1F;
constexpr unsigned int kBuzzerMute = 0x20;
constexpr unsigned int kDiskLightOff = 0x40;
constexpr unsigned int kDeepSleepLed = 0x80;
// Register 18.
constexpr unsigned int kPowerOn = 0x20;
constexpr unsigned int kSupply1 = 0x40;
constexpr unsigned int kSupply2 = 0x80;
// Register 19.
constexpr unsigned int kSwitchMode = 0x1;
// Register 20.
constexpr unsigned int kFanMode = 0x3;
constexpr unsigned int kRaidLeds = 0xC;
constexpr unsigned int kPowerLine = 0x10;
constexpr unsigned int kButtonDisabled = 0x20;

// The common frame: false, with *pEarly, without a handle (bad parameter and
// the failure value), when the chip cannot tell its state (unknownCode, if
// any, and the failure value) or is in its error state (its value).
template <typename T>
bool Ready(KEST_EBOX_HANDLE *pHandle, T inError, T failure, int unknownCode, T *pEarly)
{
    if (pHandle == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        *pEarly = failure;
        return false;
    }
    ChipState state = AskChipState(pHandle);
    *pEarly = state == ChipState::InError ? inError : failure;
    if (state == ChipState::Unknown && unknownCode != 0) {
        QLIB_ERR_SET(unknownCode);
    }
    return state == ChipState::Ready;
}

// A slot the operation needs: false, with not-supported-by-model, when the
// handle lacks it.
template <typename Slot>
bool Has(Slot slot)
{
    if (slot == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_NOT_SUPPORTED_BY_MODEL);
        return false;
    }
    return true;
}

// The address word of a register; false with the error state when the
// handle cannot address it.
bool AddressOf(KEST_EBOX_HANDLE *pHandle, unsigned int reg, unsigned int *pAddress);

// One register read with the lock; false with operation-failed.
bool ReadLocked(KEST_EBOX_HANDLE *pHandle, unsigned int reg, unsigned int *pValue);

// One bit of a register as 1 or 0 after the common frame; inError in the
// error state, -1 on failure.
int BitReading(KEST_EBOX_HANDLE *pHandle, unsigned int reg, unsigned int bit, int inError);

// Replaces the bits of mask in a register by bits, under the chip's
// semaphore: 1 written, 0 not (with the error state).
int RegisterChange(KEST_EBOX_HANDLE *pHandle, unsigned int reg, unsigned int mask,
                   unsigned int bits);

}  // namespace kest::disks::ebox::marvell

#endif
