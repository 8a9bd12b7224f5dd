// The simulated expansion-unit chips. The state folder of a host directory
// holds a SimState (inputs, the SiI control word or the Marvell registers,
// the last word, the knobs and their write counter) and the trace, one
// written word a line.

#include <cstdio>
#include <cstring>
#include <sstream>

#include "ebox_gpio_sim_device.h"
#include "path_parts.h"
#include "plat_ebox_gpio_sim.h"
#include "sim_state.h"

namespace kest::gpiosim {

namespace {

// The SiI word's register-select field: a word of this field alone (n from
// 1 to 7) selects input register n.
constexpr unsigned kSiiSelectShift = 7;
constexpr unsigned kSiiSelectWidth = 3;
// The field covers bits 7 to 9, or 0x380, so the word 0x180 selects register 3.
constexpr uint32_t kSiiSelectField = ((1u << kSiiSelectWidth) - 1) << kSiiSelectShift;

std::string WithSlash(const std::string &dir)
{
    // An empty folder becomes "/", and a slash already there is not doubled.
    return !dir.empty() && dir.back() == '/' ? dir : dir + "/";
}

std::string TracePath(const std::string &hostDir)
{
    return StateDir(hostDir) + "/trace";
}

// A key of the chip's info file: key=value lines, blanks and quotes around
// the value ignored.
std::string InfoKey(const std::string &hostDir, const std::string &key)
{
    std::istringstream lines(platform::SimReadFile(WithSlash(hostDir) + "kest_pm_info"));
    for (std::string line; std::getline(lines, line);) {
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        // Trims both the key and the value, so a line such as Unique = "QE713" matches the key
        // Unique and gives QE713. Text of blanks and quotes alone becomes empty.
        auto trim = [](std::string text) {
            size_t start = text.find_first_not_of(" \t\r\"");
            size_t end = text.find_last_not_of(" \t\r\"");
            return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
        };
        if (trim(line.substr(0, equals)) == key) {
            return trim(line.substr(equals + 1));
        }
    }
    // An absent key looks the same to the callers as an empty value.
    return "";
}

void PutChip(platform::SimState &state, const Chip &chip)
{
    state.SetNumber("power", chip.inputs.powerOn);
    state.SetNumber("fans", chip.inputs.fanFailures);
    state.SetNumber("supply1", chip.inputs.supply1Good);
    state.SetNumber("supply2", chip.inputs.supply2Good);
    state.SetNumber("switch", chip.inputs.switchMode);
    state.SetNumber("word", chip.controlWord);
    // Registers are stored one key each, so the old keys must go first; otherwise a register
    // missing from the new chip would keep its earlier value.
    state.EraseWithPrefix("reg.");
    for (const auto &[number, value] : chip.registers) {
        state.SetNumber("reg." + std::to_string(number), value);
    }
}

Chip GetChip(const platform::SimState &state)
{
    Chip chip;
    // Power and both supplies default to good when their keys are absent; the other inputs default
    // to off or zero.
    chip.inputs.powerOn = state.Number("power", 1) != 0;
    chip.inputs.fanFailures = state.Number("fans");
    chip.inputs.supply1Good = state.Number("supply1", 1) != 0;
    chip.inputs.supply2Good = state.Number("supply2", 1) != 0;
    chip.inputs.switchMode = state.Number("switch") != 0;
    chip.controlWord = state.Number("word");
    for (unsigned number = 16; number <= 31; ++number) {
        std::string key = "reg." + std::to_string(number);
        // Only stored registers enter the map, so one that was never written stays absent through
        // a load and store.
        if (state.Has(key)) {
            chip.registers[number] = state.Number(key);
        }
    }
    return chip;
}

// The SiI chip: input registers computed from the inputs and the control word.
class SiIChip {
public:
    // The chip is held by reference: Write changes the caller's copy, which reaches the state only
    // when the caller stores it with PutChip.
    SiIChip(const std::string &hostDir, Chip &chip) : chip_(chip)
    {
        std::string unique = InfoKey(hostDir, "Unique");
        threeBays_ = unique == "QR1811" || unique == "QR1811rp" || unique == "QE1811";
        qe713_ = unique == "QE713";
        first_ = InfoKey(hostDir, "EMID") == "0";
    }

    // What the attribute shows after the word.
    uint32_t Write(uint32_t word, platform::SimState &state)
    {
        // A select word leaves the control word alone, so the registers still reflect the last
        // control word. Zero selects nothing and is taken as a control word.
        if (word != 0 && (word & ~kSiiSelectField) == 0) {
            state.SetNumber("selected", word >> kSiiSelectShift);
            return Register(word >> kSiiSelectShift);
        }
        // Power toggles when bit 0x40 falls, as in the words 0x40 and then 0. Holding the bit set
        // over several words changes nothing, and the comparison needs the old control word, so it
        // comes before the assignment.
        if ((chip_.controlWord & 0x40) != 0 && (word & 0x40) == 0) {
            chip_.inputs.powerOn = !chip_.inputs.powerOn;
        }
        chip_.controlWord = word;
        return word;
    }

private:
    uint32_t Register(uint32_t n) const
    {
        const uint32_t word = chip_.controlWord;
        const uint32_t fans = chip_.inputs.fanFailures;
        // Control bits 0 to 4 read back two places higher: the word 0x5 gives 0x14.
        const uint32_t leds = (word & 0x1F) << 2;
        // Bit 0x2 means power off and appears in every register, including those without a case
        // below.
        uint32_t value = chip_.inputs.powerOn ? 0 : 0x2;
        switch (n) {
        case 1:
            value |= qe713_ ? fans << 2 : 0;
            break;
        case 3:
            // Three-bay units whose EMID is not 0 show these bits in register 6 instead.
            value |= threeBays_ && !first_ ? 0 : leds;
            break;
        case 4:
            // Here a fan failure is a single summary bit; QE713 shows the separate fan bits in
            // register 1, and the first three-bay unit in register 6.
            value |= !qe713_ && !threeBays_ && fans != 0 ? 0x1 : 0;
            value |= (word & 0x20) != 0 ? 0x8 : 0;
            value |= (word & 0x400) != 0 ? 0x10 : 0;
            value |= chip_.inputs.supply1Good ? 0x20 : 0;
            value |= chip_.inputs.supply2Good ? 0x40 : 0;
            break;
        case 5:
            // Control bits 11 and 12 move to bits 2 and 3, so 0x1800 reads back as 0xC.
            value |= ((word >> 11) & 0x3) << 2;
            value |= (word & 0x8000) != 0 ? 0x10 : 0;
            value |= chip_.inputs.switchMode ? 0x20 : 0;
            break;
        case 6:
            value |= !threeBays_ ? 0 : first_ ? fans << 2 : leds;
            break;
        default:
            break;
        }
        return value;
    }

    Chip &chip_;
    bool threeBays_ = false;
    bool qe713_ = false;
    bool first_ = false;
};

// The Marvell chip: a strobed bus onto registers 16 to 31.
class MarvellChip {
public:
    MarvellChip(Chip &chip, uint32_t lastWord) : chip_(chip), last_(lastWord) {}

    uint32_t Write(uint32_t word)
    {
        // Bits 0 to 7 carry data and bits 10 to 13 the register number less 16. Bits 0x100 and
        // 0x200 are the write and read strobes, both active when clear.
        const unsigned n = 16 + ((word >> 10) & 0xF);
        const bool readLow = (word & 0x200) == 0;
        const bool writeLow = (word & 0x100) == 0;
        const bool wasWriteLow = (last_ & 0x100) == 0;
        // A register is written only as the write strobe falls, with the read strobe high: 0x1310
        // followed by 0x1210 stores 0x10 in register 20. Registers 18 and 19 are computed from the
        // inputs and ignore writes.
        if (writeLow && !readLow && !wasWriteLow && n != 18 && n != 19) {
            uint32_t old = chip_.registers[n];
            chip_.registers[n] = word & 0xFF;
            // Power toggles when bit 0x10 of register 20 goes from set to clear. A register not
            // yet written counts as 0, so its first write cannot toggle.
            if (n == 20 && (old & 0x10) != 0 && (word & 0x10) == 0) {
                chip_.inputs.powerOn = !chip_.inputs.powerOn;
            }
        }
        // Only a read strobe alone returns a register, as the word 0x900 does for register 18;
        // other words echo their data byte.
        return readLow && !writeLow ? Register(n) : word & 0xFF;
    }

private:
    uint32_t Register(unsigned n) const
    {
        if (n == 18) {
            // With no fan failure, power on and both supplies good, this gives 0xE0.
            return (chip_.inputs.fanFailures & 0x1F) | (chip_.inputs.powerOn ? 0x20 : 0) |
                   (chip_.inputs.supply1Good ? 0x40 : 0) | (chip_.inputs.supply2Good ? 0x80 : 0);
        }
        if (n == 19) {
            return chip_.inputs.switchMode ? 1 : 0;
        }
        auto found = chip_.registers.find(n);
        return found == chip_.registers.end() ? 0 : found->second;
    }

    Chip &chip_;
    uint32_t last_;
};

std::string GpioLine(uint32_t value)
{
    char line[32];
    snprintf(line, sizeof line, "gpio=0x%x\n", value);
    return line;
}

}  // namespace

std::string StateDir(const std::string &hostDir)
{
    return WithSlash(hostDir) + ".gpiosim";
}

int Create(const std::string &hostDir, const Chip &chip)
{
    platform::SimState state(StateDir(hostDir), true);
    if (!state.Ok()) {
        return -1;
    }
    state.Clear();
    PutChip(state, chip);
    // Both strobes start high, so the very first word can already be a Marvell write.
    state.SetNumber("last", 0x300);
    if (!state.Save() || !platform::SimWriteFile(TracePath(hostDir), "")) {
        return -1;
    }
    return platform::SimWriteFile(WithSlash(hostDir) + "kest_pm_gpio", GpioLine(0)) ? 0 : -1;
}

// On failure the caller's chip is left untouched.
int Load(const std::string &hostDir, Chip &chip)
{
    platform::SimState state(StateDir(hostDir), false);
    if (!state.Ok()) {
        return -1;
    }
    chip = GetChip(state);
    return 0;
}

int Store(const std::string &hostDir, const Chip &chip)
{
    platform::SimState state(StateDir(hostDir), false);
    if (!state.Ok()) {
        return -1;
    }
    // Only the chip's own keys are replaced: the last word and the knobs stay, so strobe edges are
    // still judged against the word written before.
    PutChip(state, chip);
    return state.Save() ? 0 : -1;
}

int SetFaults(const std::string &hostDir, const Faults &faults)
{
    platform::SimState state(StateDir(hostDir), false);
    if (!state.Ok()) {
        return -1;
    }
    // Restarting the counter makes the numbers in both knobs count from this call.
    state.SetNumber("knob.writes", 0);
    state.SetNumber("knob.fail-write", faults.failWrite);
    state.SetNumber("knob.error", static_cast<uint32_t>(faults.error));
    state.SetNumber("knob.drop-key", faults.dropKey);
    return state.Save() ? 0 : -1;
}

std::vector<uint32_t> Trace(const std::string &hostDir)
{
    std::vector<uint32_t> words;
    std::istringstream lines(platform::SimReadFile(TracePath(hostDir)));
    for (std::string line; std::getline(lines, line);) {
        // Base 0 accepts the 0x prefix that device::Write puts in the trace.
        words.push_back(static_cast<uint32_t>(strtoul(line.c_str(), nullptr, 0)));
    }
    return words;
}

namespace device {

int Write(const std::string &path, uint32_t value)
{
    const std::string hostDir = base::PathFolder(path);
    std::string deviceId = InfoKey(hostDir, "deviceid");
    // A substring match is enough, and the SiI family wins if an id contains numbers of both.
    const bool sii =
        deviceId.find("3726") != std::string::npos || deviceId.find("3826") != std::string::npos;
    const bool marvell = deviceId.find("9705") != std::string::npos;
    if (!sii && !marvell) {
        errno = ENODEV;  // no chip of either family answers
        return -1;
    }
    platform::SimState state(StateDir(hostDir), true);
    if (!state.Ok()) {
        return -1;
    }
    const uint32_t nth = state.Count("knob.writes");
    if (nth == state.Number("knob.fail-write")) {
        int error = static_cast<int>(state.Number("knob.error", EIO));
        // The failed write still uses up its number, so a retry gets the next one. The chip, trace
        // and attribute stay as they were, and errno is set after Save so that Save cannot
        // overwrite it.
        state.Save();
        errno = error;
        return -1;
    }
    Chip chip = GetChip(state);
    uint32_t shown = 0;
    if (sii) {
        shown = SiIChip(hostDir, chip).Write(value, state);
    } else {
        shown = MarvellChip(chip, state.Number("last", 0x300)).Write(value);
    }
    PutChip(state, chip);
    state.SetNumber("last", value);
    char word[16];
    snprintf(word, sizeof word, "0x%x", value);
    // The dropped key empties only the attribute; the chip has still acted on the word, and the
    // trace records it.
    std::string content = nth == state.Number("knob.drop-key") ? "" : GpioLine(shown);
    // The state is saved first, so a failure in the trace or the attribute returns -1 with the
    // chip's change already kept.
    if (!state.Save() || !platform::SimAppendLine(TracePath(hostDir), word) ||
        !platform::SimWriteFile(path, content)) {
        return -1;
    }
    return 0;
}

}  // namespace device

}  // namespace kest::gpiosim
