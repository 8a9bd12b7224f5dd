#ifndef KEST_TESTS_MD_SUPERBLOCK_H
#define KEST_TESTS_MD_SUPERBLOCK_H

// Real md superblocks (<linux/raid/md_p.h>, right checksums) on a member
// partition, so that the real `mdadm -E` reads them: version 1.2 at 4 KiB
// from the partition's start, version 0.90 in its last 64 KiB-aligned block.

#include <cstdint>
#include <string>
#include <vector>

namespace kest::test {

constexpr int kMdRoleSpare = -1;
constexpr int kMdRoleFaulty = -2;
// Where 1.2 members keep their data unless told otherwise, in sectors.
constexpr uint64_t kMdDataOffsetSectors = 2048;

struct MdSuperblock {
    std::string metadata = "1.2";  // or "0.90"
    std::string uuid;              // "xxxxxxxx:xxxxxxxx:xxxxxxxx:xxxxxxxx", as `mdadm -E` prints it
    std::string name;              // 1.2: the array's name, "<host>:<N>"
    unsigned preferredMinor = 0;   // 0.90: the N of /dev/mdN
    int level = 5;                 // the kernel's level
    int layout = 2;
    int chunkKB = 64;
    int raidDisks = 1;
    uint64_t componentKB = 0;  // each member's used size; 0: all the partition can give
    uint64_t events = 1;
    unsigned devNumber = 0;    // this member's place in roles
    std::vector<int> roles;    // each member's slot, kMdRoleSpare or kMdRoleFaulty
    bool replacement = false;  // 1.2: this member replaces the one of its slot
    uint64_t dataOffsetSectors = kMdDataOffsetSectors;  // 1.2: where this member's data begin
};

// Writes the superblock of the partition that spans `bytes` at `offset` of
// `path` (a disk image, or the partition's own node with offset 0). Throws
// on failure.
void WriteMdSuperblock(const std::string &path, uint64_t offset, uint64_t bytes,
                       const MdSuperblock &superblock);

// The byte offset of a superblock of that metadata inside a partition.
uint64_t MdSuperblockOffset(const std::string &metadata, uint64_t partitionBytes);

// The space each member gives an array of that metadata whose smallest
// member has `bytes` and (1.2) keeps its data from that sector on, as mdadm
// chooses it (KB, in whole 64 KB chunks).
uint64_t MdDefaultComponentKB(const std::string &metadata, uint64_t bytes,
                              uint64_t dataOffsetSectors = kMdDataOffsetSectors);

// The name a 1.2 superblock of array N carries on this host: "<host>:N".
std::string MdArrayName(unsigned number);

// The superblock of a partition of `bytes` (its node, or an image at
// `offset`) as WriteMdSuperblock wrote it: true, or false when it has none
// of 1.2 or 0.90 (raidDisks, componentKB, devNumber, roles, uuid, name,
// preferred minor, level, events and the 1.2 data offset filled).
bool ReadMdSuperblock(const std::string &path, uint64_t offset, uint64_t bytes, MdSuperblock &out);

// Zeroes the superblock of the partition: true, or false when it had none.
bool ZeroMdSuperblock(const std::string &path, uint64_t offset, uint64_t bytes);

}  // namespace kest::test

#endif
