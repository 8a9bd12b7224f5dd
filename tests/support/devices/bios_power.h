#ifndef KEST_TESTS_BIOS_POWER_H
#define KEST_TESTS_BIOS_POWER_H

// The power-schedule state of the simulated BIOS device at /dev/kestbios,
// as a test sets and reads it: the EuP state the hardware reports, the
// super-I/O register of the EuP switch, the power-on table last written and
// the events received.

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "plat_bios_sim.h"

namespace kest::test {

// A fresh device (no table, no events, register 0) reporting EuP `state`.
void BiosPowerCreate(int32_t eupState, uint8_t superio = 0);

// The last power-on table, its used rows as {minute, hour, mask}.
struct PowerOnTable {
    int32_t count = 0;
    int32_t enabled = 0;
    std::vector<std::array<uint8_t, 3>> rows;
    bool operator==(const PowerOnTable &other) const
    {
        return count == other.count && enabled == other.enabled && rows == other.rows;
    }
};
std::ostream &operator<<(std::ostream &out, const PowerOnTable &table);

// The table last written; rows past its count must be zero, or the test
// fails. No table: count -1.
PowerOnTable PowerOnTableWritten();
// How many tables were written since the device was made.
unsigned PowerOnTableWrites();
// The EuP switch as the register holds it: 1 on, 0 off, -1 neither (only
// one of its two bits set).
int EupSwitch();
// The register's byte.
int SuperioByte();
// Every event received since the device was made.
std::vector<biossim::Event> BiosEvents();

}  // namespace kest::test

namespace kest::biossim {

bool operator==(const Event &a, const Event &b);
std::ostream &operator<<(std::ostream &out, const Event &event);

}  // namespace kest::biossim

#endif
