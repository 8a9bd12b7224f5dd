#ifndef KEST_PLATFORM_PLAT_EBOX_GPIO_SIM_H
#define KEST_PLATFORM_PLAT_EBOX_GPIO_SIM_H

// The simulated expansion-unit chip behind a GPIO attribute whose host
// directory is not on sysfs (the appliance sandbox's /sys is a plain folder).
// The chip's family comes from `deviceid` in the directory's kest_pm_info, its
// unit's model and its role from `Unique` and `EMID`. After every write the
// attribute reads "gpio=0x%x\n" with what the chip answers.
//
// SiI 3726/3826: a word n << 7 (n from 1 to 7) selects input register n and
// the attribute shows it; any other word is the control word. The chip mirrors
// the control word's disk LEDs into register 3 (register 6 on the cascaded
// chips of QR1811, QR1811rp and QE1811 units), its fan bits 0x20 and 0x400
// into register 4 bits 3 and 4, its RAID-ready LED bits into register 5 bits
// 2-3 and its power-button bit into register 5 bit 4. Bit 1 of every input
// register is set while the unit is off; a pulse of the power line (0x40 set,
// then clear) switches it.
//
// Marvell 88SM9705: every word carries a register address (bits 10-13, for
// registers 16 to 31), a write strobe (0x100) and a read strobe (0x200), both
// active low, and eight data bits. While the read strobe is low the attribute
// shows the addressed register, otherwise the data bits; the write strobe's
// falling edge stores the data. Register 18 shows the fan failures (bits 0-4),
// power (bit 5) and the supplies (bits 6, 7), register 19 the switch mode
// (bit 0); a pulse of register 20 bit 4 switches the power.
//
// The state lives in a folder in the host directory, so it reaches the
// processes a test starts.

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kest::gpiosim {

// What the enclosure shows the chip.
struct Inputs {
    bool powerOn = true;
    // Bit i: the failure line of fan i, as the chip's fan register carries it
    // (SiI: register 1 bit 2 + i on QE713 units, register 6 bit 2 + i on the
    // first chip of QR1811, QR1811rp and QE1811 units, register 4 bit 0 on
    // single-fan units; Marvell: register 18 bit i).
    uint32_t fanFailures = 0;
    bool supply1Good = true;
    bool supply2Good = true;
    bool switchMode = false;
};

struct Chip {
    Inputs inputs;
    uint32_t controlWord = 0;                // SiI: the word last written
    std::map<unsigned, uint32_t> registers;  // Marvell: stored registers by number
};

// Fault knobs, counted in writes from the moment they are set: the nth write
// fails with `error` (not written, not traced), and after the dropKey-th write
// the attribute holds no gpio line. 0 turns a knob off.
struct Faults {
    unsigned failWrite = 0;
    int error = EIO;
    unsigned dropKey = 0;
};

std::string StateDir(const std::string &hostDir);

// Creates (or resets) the chip of a host directory (which ends with "/" or
// not) and its attribute file; the trace starts empty and no knob is set.
// 0, or -1 with errno.
int Create(const std::string &hostDir, const Chip &chip);
// The chip as it is now, and a changed chip put in its place (the trace and
// the knobs stay). 0, or -1 with errno.
int Load(const std::string &hostDir, Chip &chip);
int Store(const std::string &hostDir, const Chip &chip);

int SetFaults(const std::string &hostDir, const Faults &faults);

// Every word written since Create, oldest first.
std::vector<uint32_t> Trace(const std::string &hostDir);

}  // namespace kest::gpiosim

#endif
