#ifndef KEST_DISKS_EBOX_3XXX_H
#define KEST_DISKS_EBOX_3XXX_H

// What the SiI 3726/3826 operations share. The chip has numbered input
// registers and one control word that sets every output at once.

#include "expansion-units/ebox_chip_steps.h"
#include "expansion-units/ebox_info_file.h"

namespace kest::disks::ebox::sii {

// Input registers.
constexpr unsigned int kRegFanQE713 = 1;
constexpr unsigned int kRegOutput = 3;
constexpr unsigned int kRegStatus = 4;
constexpr unsigned int kRegControl = 5;
constexpr unsigned int kRegThreeBay = 6;  // fans of the first chip, outputs of the others

// Register bits.
constexpr unsigned int kPowerOff = 0x2;  // in every register passed to IsPowerOn
constexpr unsigned int kSingleFanFailed = 0x1;
constexpr unsigned int kFanReport = 0x8;        // register 4
constexpr unsigned int kFanModeB = 0x10;        // register 4
constexpr unsigned int kSupply1 = 0x20;         // register 4
constexpr unsigned int kSupply2 = 0x40;         // register 4
constexpr unsigned int kRaidLedBits = 0xC;      // register 5
constexpr unsigned int kButtonDisabled = 0x10;  // register 5
constexpr unsigned int kSwitchMode = 0x20;      // register 5

// Control-word bits.
constexpr unsigned int kWordDiskLeds = 0x1F;
constexpr unsigned int kWordFanA = 0x20;
constexpr unsigned int kWordPowerLine = 0x40;
constexpr unsigned int kWordFanB = 0x400;
constexpr unsigned int kWordFans = kWordFanA | kWordFanB;
constexpr unsigned int kWordRaidLed1 = 0x800;
constexpr unsigned int kWordRaidLed2 = 0x1000;
constexpr unsigned int kWordRaidLeds = kWordRaidLed1 | kWordRaidLed2;
constexpr unsigned int kWordBuzzerMute = 0x2000;
constexpr unsigned int kWordButtonDisabled = 0x8000;

// How a control-word change reports a failed Wait or Signal: logged, or set
// in the error state.
enum class Report { Log, ErrorState };

// Replaces the bits of mask in the present control word by bits, under the
// chip's semaphore: 1 written, 0 not.
int ControlWordChange(KEST_EBOX_HANDLE *pHandle, unsigned int mask, unsigned int bits,
                      Report report);

// The handle's IsPowerOn with a value already read; logs and gives `missing`
// when the handle lacks it.
int PowerOnOf(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue, int missing);

}  // namespace kest::disks::ebox::sii

#endif
