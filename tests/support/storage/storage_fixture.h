#ifndef KEST_TESTS_STORAGE_FIXTURE_H
#define KEST_TESTS_STORAGE_FIXTURE_H

// The storage an appliance test stands on: disks (loop devices over sparse
// images, each with its /sys/block entry), member partitions (loop devices
// over their windows of the disk's image), md arrays (real superblocks on
// their members, the md simulation of plat_md_sim.h) and LVM volume groups
// (lvm_sim.h), with the md and LVM stand-ins installed. /proc/partitions
// lists the fixture's disks and partitions, as the kernel would. The devices
// last as long as the fixture.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sandbox/mounts.h"
#include "support/stand-ins/lvm_sim.h"
#include "support/formats/md_superblock.h"
#include "plat_md_sim.h"

namespace kest::test {

constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

struct StorageMember {
    std::string partition;          // "sda5"
    std::string state = "in_sync";  // its sysfs state: "in_sync", "spare", "faulty", ...
    std::string slot = "0";         // a number, or "none"
    bool replacement = false;       // its superblock marks it the replacement of its slot
};

struct StorageArray {
    unsigned number = 2;
    int level = 5;                 // the kernel's level
    std::string metadata = "1.2";  // or "0.90"
    std::string uuid;              // empty: one made from the number
    std::vector<StorageMember> members;
    uint64_t componentKB = 0;  // 0: all the smallest member can give
    int raidDisks = 0;         // 0: the members with a slot
    bool running = true;
    bool partitionable = false;
    bool syncRunning = false;
    uint64_t syncDone = 0;
    uint64_t syncTotal = 0;
    std::string arrayState = "clean";
    uint64_t dataOffsetSectors = kMdDataOffsetSectors;  // 1.2: where the members' data begin
};

// An array of the kernel level whose partitions are all in sync, in slot
// order.
StorageArray InSyncArray(unsigned number, int level, const std::vector<std::string> &partitions);

class StorageFixture {
public:
    // Installs the stand-ins and a model of eight internal bays and four USB
    // ports, with RAID support unless told otherwise.
    explicit StorageFixture(bool supportRaid = true);
    ~StorageFixture();
    StorageFixture(const StorageFixture &) = delete;
    StorageFixture &operator=(const StorageFixture &) = delete;

    // Disk "sda" of `bytes` at /dev/sda.
    void AddDisk(const std::string &name, uint64_t bytes = 16 * kGiB);
    // Partition "sda5" at /dev/sda5: its window in the appliance's layout
    // (1, 2, 3 and 5), or the one given. The disk is added when missing.
    void AddPartition(const std::string &partition, uint64_t startSector = 0, uint64_t sectors = 0);
    // The array: superblocks on its members (added when missing), then the
    // simulated array and its view. Returns the simulation's record.
    mdsim::Array AddArray(const StorageArray &array);
    // The uuid an array of the number is given when it names none.
    static std::string DefaultUuid(unsigned number);

    void AddGroup(const lvmsim::Group &group);
    void AddOrphanPv(const std::string &device);

    // Where a partition lies: its disk's image, offset and length in bytes.
    struct Window {
        std::string image;
        uint64_t offset = 0;
        uint64_t bytes = 0;
    };
    Window WindowOf(const std::string &partition) const;

    // After a write to an image itself: every device reads it again (what a
    // device held unwritten is written first).
    void FlushCaches();

private:
    void ListPartitions();

    std::map<std::string, std::string> images_;  // disk name to image
    std::map<std::string, Window> windows_;      // partition name to window
    std::vector<std::unique_ptr<sandbox::LoopDevice>> loops_;
};

}  // namespace kest::test

#endif
