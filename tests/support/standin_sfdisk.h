#ifndef KEST_TEST_STANDIN_SFDISK_H
#define KEST_TEST_STANDIN_SFDISK_H

// The appliance's own partitioning tool, /sbin/sfdisk: "-l -uS -N<n> /dev/<disk>"
// prints one listing line for partition n (device, start, size, type id in
// hexadecimal, a description). A disk or partition the fixture lacks prints
// nothing and exits 1. Calls are recorded like every stand-in's.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kest::test {

struct SfdiskPartition {
    int number = 0;
    uint64_t start = 0;  // sectors
    uint64_t size = 0;   // sectors
    unsigned type = 0;   // type id, listed in hexadecimal
};

// Installs the stand-in with these disks ("hda", "sdb") and their partitions.
void InstallSfdiskStandIn(const std::map<std::string, std::vector<SfdiskPartition>> &disks);

// Replaces the listing line of one partition with this exact text (a
// newline is added), for listings the tool would not normally print.
void SetSfdiskListingLine(const std::string &disk, int number, const std::string &line);

}  // namespace kest::test

#endif
