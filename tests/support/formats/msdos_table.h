#ifndef KEST_TESTS_MSDOS_TABLE_H
#define KEST_TESTS_MSDOS_TABLE_H

// MS-DOS partition tables as a disk holds them: the signature and the four
// primary entries in sector 0, logical partitions in the chain of extended
// boot records inside the extended partition (the first at its start, each
// next one in the sector after the previous logical partition). The sfdisk
// stand-in keeps its tables so, and fixtures lay disks out with it.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kest::test {

struct MsdosPartition {
    int number = 0;      // 1-4 primary, 5 on logical in chain order
    uint64_t start = 0;  // sectors from the start of the disk
    uint64_t size = 0;   // sectors
    unsigned type = 0;   // type id (0x05, 0x0f, 0x85: extended)

    uint64_t End() const { return start + size; }
    bool IsExtended() const;
    bool operator==(const MsdosPartition &other) const;
};

// How test failures show a partition.
void PrintTo(const MsdosPartition &partition, std::ostream *out);

struct MsdosTable {
    bool signature = false;                  // 0x55 0xAA at bytes 510 and 511
    std::vector<MsdosPartition> partitions;  // by number

    // The partition of that number, or null.
    const MsdosPartition *Find(int number) const;
    const MsdosPartition *Extended() const;
};

// The table of a disk (an image file or a block device). Throws when the
// disk cannot be read.
MsdosTable ReadMsdosTable(const std::string &disk);
// Writes sector 0's entries and signature (its first 446 bytes are kept)
// and the extended partition's chain. Throws when the entries do not fit the
// format or the disk cannot be written.
void WriteMsdosTable(const std::string &disk, const MsdosTable &table);

// The size in sectors of a disk image or block device; throws.
uint64_t DiskSectors(const std::string &disk);

}  // namespace kest::test

#endif
