#ifndef KEST_PLATFORM_PLAT_FLASH_SIM_H
#define KEST_PLATFORM_PLAT_FLASH_SIM_H

// The simulated NOR flash behind MTD device files that are regular files (the
// appliance sandbox's /dev/mtd0 ... /dev/mtd5). One flash image holds every
// partition; each device file always holds its partition's window of it, so
// dd and cksum see what the MTD calls see. The flash behaves like NOR: erase
// sets whole erase blocks to 0xFF, a write can only clear bits, locked blocks
// refuse erase and write, and the vendor ioctls move a partition inside the
// flash and rewrite one flash-image directory entry.
//
// Writes that outside programs make to a device file are taken in at the next
// call, under the same rules; whatever breaks them is recorded as a violation.
// A device file is read again only when its size or modification time is not
// what the simulation left (it sets the time a second back after its own
// writes), so a call costs what it touches, not the size of the flash.
// Tests set fault knobs before a run; the state lives in files beside the
// devices, so the knobs reach a separate process too.

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace kest::flashsim {

struct Partition {
    std::string device;   // the device file, for example "/dev/mtd1"
    uint32_t offset = 0;  // from the start of the flash
    uint32_t size = 0;
};

struct Flash {
    uint32_t base = 0;  // address of the flash's first byte in the directory's address space
    uint32_t eraseSize = 0;
    std::vector<uint8_t> image;  // the whole flash, a whole number of erase blocks
    std::vector<bool> locked;    // one flag per erase block
    std::vector<Partition> partitions;
};

// One counted operation: the nth `op` on `device` since the flash was created.
// Operations: open, read, write, getinfo, erase, lock, unlock, geometry, entry,
// and on device "-" the flash-buffer call: buffer-alloc, buffer-free.
struct Operation {
    std::string op;
    std::string device;
    unsigned nth = 0;
};

// A fault knob: that operation fails with `error`. Besides the operations
// above, "short-write" writes only half of the nth write and "flip-write"
// stores it with one bit flipped; both report success. For the flash-buffer
// call, which answers ENOSYS by default, an error of 0 makes it succeed.
struct Fault {
    std::string op;
    std::string device;
    unsigned nth = 1;
    int error = EIO;
};

// The folder of the simulation's state for devices in deviceDir.
std::string StateDir(const std::string &deviceDir);

// Creates (or replaces) the flash and its device files; all devices must be in
// one directory. Counters, journal, faults and violations start empty.
// 0, or -1 with errno.
int Create(const Flash &flash);

// The flash as it is now, outside writes taken in. 0, or -1 with errno.
int Load(const std::string &deviceDir, Flash &flash);

// Replaces the fault knobs. 0, or -1 with errno.
int SetFaults(const std::string &deviceDir, const std::vector<Fault> &faults);

// Every counted operation since Create, oldest first.
std::vector<Operation> Journal(const std::string &deviceDir);

// Every broken flash rule since Create, one line each.
std::vector<std::string> Violations(const std::string &deviceDir);

}  // namespace kest::flashsim

#endif
