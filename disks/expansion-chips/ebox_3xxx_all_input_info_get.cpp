/*
 * Rebuilds the control word from the input registers, since a write sets all outputs and a caller
 * changing one must resend the rest. ControlWordChange and KESTEBox3xxxPsuBuzzerMute call it
 * between Wait and Signal.
 */
#include "ebox_3xxx.h"

namespace ebox = kest::disks::ebox;
namespace sii = kest::disks::ebox::sii;

int KESTEBox3xxxAllInputInfoGet(KEST_EBOX_HANDLE *pHandle, unsigned int *pWord)
{
    if (pHandle == nullptr || pWord == nullptr) {
        return 0;
    }
    char unique[ebox::kIdSize];
    char emid[ebox::kIdSize];
    if (!ebox::InfoKey(pHandle, ebox::kKeyUnique, unique, sizeof unique) ||
        !ebox::InfoKey(pHandle, ebox::kKeyEmid, emid, sizeof emid)) {
        return 0;
    }
    // The cascaded chips of three-bay units show their outputs in register 6.
    unsigned int reg = ebox::IsThreeBayUnique(unique) && strcmp(emid, "0") != 0 ? sii::kRegThreeBay
                                                                                : sii::kRegOutput;
    unsigned int outputs = 0;
    // The power test uses the value just read. A unit that is off, or whose state is unknown,
    // fails here, and *pWord stays unwritten.
    if (!KESTEBoxGpioInfoGet(reg, pHandle, &outputs, 0) ||
        sii::PowerOnOf(pHandle, &outputs, 0) != 1) {
        return 0;
    }
    // The outputs start at bit 2, above the power-off bit: 0x7C becomes 0x1F, all disk LEDs.
    unsigned int word = outputs >> 2;
    unsigned int status = 0;
    if (!KESTEBoxGpioInfoGet(sii::kRegStatus, pHandle, &status, 0)) {
        return 0;
    }
    word |= (status & sii::kFanReport) != 0 ? sii::kWordFanA : 0;
    word |= (status & sii::kFanModeB) != 0 ? sii::kWordFanB : 0;
    unsigned int control = 0;
    if (!KESTEBoxGpioInfoGet(sii::kRegControl, pHandle, &control, 0)) {
        return 0;
    }
    // Moves the RAID LED bits to their control-word places: 0x4 becomes 0x800 and 0x8 becomes
    // 0x1000.
    word |= (control & sii::kRaidLedBits) << 9;
    word |= (control & sii::kButtonDisabled) != 0 ? sii::kWordButtonDisabled : 0;
    *pWord = word;
    return 1;
}
