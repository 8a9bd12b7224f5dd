#ifndef KEST_PLATFORM_PLAT_BLOCK_SIM_H
#define KEST_PLATFORM_PLAT_BLOCK_SIM_H

// A knob of the block size calls (plat_block.h) for devices whose driver
// answers 0 to BLKGETSIZE64: marked devices (block devices by their device
// number, files by their inode) get 0 bytes from PlatDeviceSizeGet, in the
// test and in every process it starts, while PlatDeviceSectorsGet still
// answers their size. The marks live in /dev/.blocksim; an appliance build
// never reads them.

#include <string>

namespace kest::blocksim {

// Marks the device or file at path. 0, or -1 with errno.
int MarkSize64Zero(const std::string &path);

}  // namespace kest::blocksim

#endif
