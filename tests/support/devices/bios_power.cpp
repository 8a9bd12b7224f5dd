/*
 * Sets up the simulated BIOS device and turns what it has stored into values a test can compare
 * and print. BiosPowerCreate must come first, since the other functions ask the same device path.
 * PowerOnTableWritten decodes the raw bytes, and the stream operators make failed comparisons
 * readable.
 */
#include "support/devices/bios_power.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

constexpr const char *kDevice = "/dev/kestbios";
constexpr size_t kTableSize = 308;
constexpr size_t kRows = 100;

// Reads four bytes, lowest first, whatever the byte order of the machine: 2C 01 00 00 gives 300.
int32_t Word(const std::vector<uint8_t> &bytes, size_t at)
{
    return static_cast<int32_t>(
        static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
        static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24);
}

}  // namespace

void BiosPowerCreate(int32_t eupState, uint8_t superio)
{
    if (!InSandbox() || biossim::Create(kDevice) != 0 ||
        biossim::SetAnswer(kDevice, "eup-state", eupState) != 0 ||
        biossim::SetSuperioRegister(kDevice, superio) != 0) {
        throw std::runtime_error("cannot make the simulated BIOS device");
    }
}

std::ostream &operator<<(std::ostream &out, const PowerOnTable &table)
{
    out << "{" << table.count << ", " << table.enabled << ",";
    for (const auto &row : table.rows) {
        out << " {" << int(row[0]) << ", " << int(row[1]) << ", " << int(row[2]) << "}";
    }
    return out << "}";
}

PowerOnTable PowerOnTableWritten()
{
    std::vector<uint8_t> bytes = biossim::Stored(kDevice, "power-on-table");
    PowerOnTable table;
    if (bytes.empty()) {
        // A count of -1 tells "never written" apart from a written table with no rows, whose count
        // is 0.
        table.count = -1;
        return table;
    }
    EXPECT_EQ(bytes.size(), kTableSize);
    // A wrong size is only recorded as a failure and the test goes on, so the resize keeps the
    // reads below in range: 8 bytes of header and 100 rows of 3 make 308.
    bytes.resize(kTableSize);
    table.count = Word(bytes, 0);
    table.enabled = Word(bytes, 4);
    for (size_t row = 0; row < kRows; ++row) {
        std::array<uint8_t, 3> fields = {bytes[8 + 3 * row], bytes[9 + 3 * row],
                                         bytes[10 + 3 * row]};
        if (row < static_cast<size_t>(table.count)) {
            table.rows.push_back(fields);
        } else {
            EXPECT_EQ(fields, (std::array<uint8_t, 3>{0, 0, 0})) << "unused row " << row;
        }
    }
    return table;
}

unsigned PowerOnTableWrites()
{
    return biossim::Stores(kDevice, "power-on-table");
}

int EupSwitch()
{
    // Both bits of the mask must agree: 0x12 gives 1, 0x00 gives 0, while 0x02 or 0x10 alone gives
    // -1. Other bits of the register are ignored.
    int bits = SuperioByte() & 0x12;
    return bits == 0x12 ? 1 : bits == 0 ? 0 : -1;
}

int SuperioByte()
{
    return biossim::SuperioRegister(kDevice);
}

std::vector<biossim::Event> BiosEvents()
{
    return biossim::Events(kDevice);
}

}  // namespace kest::test

namespace kest::biossim {

// Declared in the namespace of Event so that gtest finds it by argument-dependent lookup when it
// prints a mismatch.
std::ostream &operator<<(std::ostream &out, const Event &event)
{
    return out << "{0x" << std::hex << event.code << std::dec << ", " << event.length << ", \""
               << event.text << "\", " << int(event.uartFlag) << "}";
}

bool operator==(const Event &a, const Event &b)
{
    return a.code == b.code && a.length == b.length && a.text == b.text && a.uartFlag == b.uartFlag;
}

}  // namespace kest::biossim
