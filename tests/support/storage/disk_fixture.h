#ifndef KEST_TESTS_DISK_FIXTURE_H
#define KEST_TESTS_DISK_FIXTURE_H

// Disks for tests inside the sandbox: sparse image files standing in for
// /dev/sdX, the node a pulled-out disk leaves behind, and the blocks a
// simulated drive answers S.M.A.R.T. and IDENTIFY commands with
// (plat_smart_sim.h).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "plat_smart_sim.h"

namespace kest::test {

// A sparse regular file of `bytes` at device ("/dev/sdb").
void MakeDiskImage(const std::string &device, uint64_t bytes);
// Writes bytes into a disk image (or any file) at an offset.
void WriteAt(const std::string &path, uint64_t offset, const std::string &bytes);

// A block node of a major no driver has registered: open fails with ENXIO,
// as for a USB disk that was pulled out.
void MakeRemovedDiskNode(const std::string &device);

struct SmartEntry {
    uint8_t id = 0;
    std::array<uint8_t, 6> raw{};
    uint8_t current = 100;
};

// A values or thresholds table of entries; its checksum byte makes the sum
// 0 unless badChecksum.
smartsim::Block SmartTable(const std::vector<SmartEntry> &entries, bool badChecksum = false);

// IDENTIFY data with the serial number and firmware revision as the drive
// stores them (padded with blanks, each word's bytes swapped); with the
// signature 0xA5 and a checksum that is right unless badChecksum.
smartsim::Block IdentifyData(const std::string &serial, const std::string &firmware,
                             bool signature = false, bool badChecksum = false);

}  // namespace kest::test

#endif
