#ifndef KEST_TESTS_SIMULATED_VOLUME_H
#define KEST_TESTS_SIMULATED_VOLUME_H

// A volume of a kind this kernel does not mount (FAT, NTFS, CIFS, HFS+), as
// the appliance would have it. One description gives both sides of it: the
// backing file system mounted at the mount point and marked with the kind,
// so that statfs through platform/ answers the kind's magic
// (plat_fs_sim.h), and the line the kernel's mount table shows for it, for
// a mount table bound over /proc/self/mounts.

#include <cstdint>
#include <string>
#include <vector>

namespace kest::test {

struct SimulatedVolume {
    std::string mountPoint;  // "/volumeUSB1/usbshare"
    std::string type;        // the mount type: "vfat", "ntfs", "fuseblk", "cifs", "hfsplus"
    std::string device;      // what the mount table names: "/dev/sdq1"
    std::string options = "rw,relatime";
    uint64_t bytes = 16ull << 20;
    std::string backing = "tmpfs";  // or "ext4", on a loop device
};

// Mounts the backing at the mount point and marks it (inside the sandbox only).
void MountSimulatedVolume(const SimulatedVolume &volume);

// "<device> <mount point> <type> <options> 0 0", escaped as the kernel does.
std::string MountLine(const SimulatedVolume &volume);

// This process's mount table (the kernel's, whatever is bound over it) with
// each volume's line in place of its backing's line (appended when the
// volume is not mounted).
std::string MountTableText(const std::vector<SimulatedVolume> &volumes);

}  // namespace kest::test

#endif
