#ifndef KEST_TESTS_FLASH_FIXTURE_H
#define KEST_TESTS_FLASH_FIXTURE_H

// A boot flash for tests in the sandbox: builds the simulated flash behind
// /dev/mtd* from a description, with a flash-image directory that lists every
// partition, and reads it back decoded for assertions. The directory format is
// encoded here on its own, so tests check the updater's reading of it.

#include <cstdint>
#include <string>
#include <vector>

#include "plat_flash_sim.h"

namespace kest::test {

// One flash-image directory entry.
struct FisEntry {
    std::string name;
    uint32_t flashBase = 0;
    uint32_t memBase = 0;
    uint32_t size = 0;
    uint32_t entryPoint = 0;
    uint32_t dataLength = 0;

    bool operator==(const FisEntry &other) const;
};
std::ostream &operator<<(std::ostream &out, const FisEntry &entry);

// Entries as they lie on flash, 256 bytes each (no terminator: erased flash
// after them ends the directory).
std::string EncodeFisDirectory(const std::vector<FisEntry> &entries);
// The entries before the first one whose name begins with 0xFF.
std::vector<FisEntry> DecodeFisDirectory(const std::string &bytes);

struct FlashPart {
    std::string name;    // its directory name
    std::string device;  // for example "/dev/mtd1"
    uint32_t blocks = 0;
    std::string data;  // the image: its length is the entry's data length
};

struct FlashLayout {
    uint32_t base = 0xF4000000;
    uint32_t eraseSize = 0x1000;
    bool locked = true;  // every block locked, as the boot loader leaves them
    // In flash order, back to back. The partition named "FIS directory" holds
    // the directory; when its data is empty the directory of all parts is
    // generated.
    std::vector<FlashPart> parts;
};

// The appliance's six partitions on /dev/mtd0 ... /dev/mtd5 ("RedBoot",
// "zImage", "rd.gz", "vendor", "RedBoot Config", "FIS directory") with these
// sizes in erase blocks; each but the directory holds an image of `fill`
// (fraction of the partition, rounded down) made with ImageBytes.
FlashLayout BootFlash(const std::vector<uint32_t> &blocks, double fill = 0.5);

// Bytes that look like an image: never 0xFF throughout, different per seed.
std::string ImageBytes(size_t size, int seed);

// The directory entries a layout describes, in order.
std::vector<FisEntry> DirectoryOf(const FlashLayout &layout);

// The flash a layout describes: its image, geometry and lock flags.
flashsim::Flash FlashOf(const FlashLayout &layout);

// Creates the flash (inside the sandbox only).
void BuildFlash(const FlashLayout &layout);

struct FlashState {
    flashsim::Flash flash;
    std::vector<FisEntry> directory;  // decoded from /dev/mtd5's window

    // What a partition's device shows now, and a range of the whole flash.
    std::string Device(const std::string &device) const;
    std::string Bytes(uint32_t offset, uint32_t size) const;
    std::string Image() const;
};

// The flash behind /dev as it is now.
FlashState ReadFlash();

// Every rule of the flash that was broken since BuildFlash.
std::vector<std::string> FlashViolations();

}  // namespace kest::test

#endif
