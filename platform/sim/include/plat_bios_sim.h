#ifndef KEST_PLATFORM_PLAT_BIOS_SIM_H
#define KEST_PLATFORM_PLAT_BIOS_SIM_H

// The simulated BIOS device behind a device path that is a regular file (the
// appliance sandbox's /dev/kestbios). Every ioctl the simulation knows has a
// name; a read ioctl answers the bytes last set for its name (zeros before),
// a write ioctl stores its argument's bytes under it. A few act as the
// hardware does instead: the EuP state is the call's result, the super-I/O
// calls reach the one register the power schedule uses, and every event
// sent is kept in a journal. The state, counters and fault knobs live in a
// folder beside the device, so they reach the processes a test starts.

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace kest::biossim {

// Names of the ioctls: "ebox-support" (KEST_BIOS_EBOX_SUPPORT_GET),
// "power-on-table" (KEST_BIOS_POWER_ON_TABLE_SET, its bytes stored),
// "eup-state" (KEST_BIOS_EUP_STATE_GET: the answer set, a 32-bit integer,
// is the result), "superio-read" and "superio-write" (KEST_BIOS_SUPERIO_*:
// register 0xFA of logical device 4, any other fails with EINVAL) and
// "event" (KEST_BIOS_EVENT_SEND, journalled).

// A fault knob: the nth call of `op` ("open" or an ioctl's name), counted
// since Create, fails with `error`.
struct Fault {
    std::string op;
    unsigned nth = 1;
    int error = EIO;
};

// The folder of the simulation's state for a device path.
std::string StateDir(const std::string &device);

// Creates (or resets) the device file and its state. 0, or -1 with errno.
int Create(const std::string &device);

// What a read ioctl answers from now on: its argument's bytes, or one 32-bit
// integer. 0, or -1 with errno.
int SetAnswer(const std::string &device, const std::string &name,
              const std::vector<uint8_t> &bytes);
int SetAnswer(const std::string &device, const std::string &name, int32_t value);
// The bytes a write ioctl stored last (or the answer set), empty when none.
std::vector<uint8_t> Stored(const std::string &device, const std::string &name);

// Replaces the fault knobs. 0, or -1 with errno.
int SetFaults(const std::string &device, const std::vector<Fault> &faults);

// How many calls of `op` reached the device since Create, failed ones too.
unsigned Calls(const std::string &device, const std::string &op);
// How many calls of a write ioctl stored their argument since Create.
unsigned Stores(const std::string &device, const std::string &name);

// The super-I/O register 0xFA of logical device 4: set its byte (0, or -1
// with errno), or read it (-1 with errno when the state cannot be read).
int SetSuperioRegister(const std::string &device, uint8_t value);
int SuperioRegister(const std::string &device);

// One hardware event as the device received it: the text up to its first
// zero byte.
struct Event {
    int32_t code = 0;
    int32_t length = 0;
    std::string text;
    uint8_t uartFlag = 0;
};
// The events sent since Create, oldest first.
std::vector<Event> Events(const std::string &device);

}  // namespace kest::biossim

#endif
