#ifndef KEST_TESTS_EXTERNAL_FIXTURE_H
#define KEST_TESTS_EXTERNAL_FIXTURE_H

// USB and eSATA disks as the hot-plug handling leaves them: a model with
// USB and eSATA ports, and mount tables of lines this kernel cannot make
// (vfat, fuseblk, "corrupt"), with real mounts beneath for statfs.

#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <vector>

#include "plat_fs_sim.h"
#include "support/appliance/appliance.h"
#include "support/devices/proc_bind.h"
#include "support/storage/simulated_volume.h"

namespace kest::test {

constexpr uint64_t kMiB = 1ull << 20;

// USB disks on ports q to t, eSATA disks on u to x.
inline void SetExternalPorts()
{
    WriteSettings(
        "/etc.defaults/kestinfo.conf",
        {{"usbportcfg", "0xf0000"}, {"esataportcfg", "0xf00000"}, {"internalportcfg", "0xf"}});
}

// One line of the mount table and, when real, a mount at its mount point.
struct ExternalMount {
    SimulatedVolume volume;
    bool real = true;
};

inline ExternalMount Mounted(const std::string &device, const std::string &mountPoint,
                             const std::string &type = "vfat",
                             const std::string &options = "rw,relatime", uint64_t bytes = 16 * kMiB)
{
    return {{mountPoint, type, device, options, bytes}, true};
}

// A line whose mount point holds no file system: statfs of it fails.
inline ExternalMount LineOnly(const std::string &device, const std::string &mountPoint,
                              const std::string &type = "vfat",
                              const std::string &options = "rw,relatime")
{
    return {{mountPoint, type, device, options}, false};
}

// Exactly these external mounts from now on: mounts what an earlier call has
// not mounted, unmounts what an earlier call mounted and this one lacks, and
// shows these lines in the mount table in place of their backings' (the
// other lines stay).
inline void ShowMounts(const std::vector<ExternalMount> &mounts)
{
    static std::set<std::string> mounted;
    std::set<std::string> wanted;
    for (const ExternalMount &mount : mounts) {
        if (mount.real) {
            wanted.insert(mount.volume.mountPoint);
        }
    }
    for (auto at = mounted.begin(); at != mounted.end();) {
        if (wanted.count(*at) == 0) {
            if (umount2(at->c_str(), MNT_DETACH) != 0) {
                throw std::runtime_error("umount " + *at + ": " + strerror(errno));
            }
            at = mounted.erase(at);
        } else {
            ++at;
        }
    }
    std::vector<SimulatedVolume> lines;
    for (const ExternalMount &mount : mounts) {
        const SimulatedVolume &volume = mount.volume;
        if (mount.real && mounted.insert(volume.mountPoint).second) {
            if (fssim::MagicOfType(volume.type) != 0) {
                MountSimulatedVolume(volume);
            } else {
                MountVolume(volume.mountPoint, volume.bytes, volume.device);
            }
        }
        lines.push_back(volume);
    }
    BindProcFile("self/mounts", MountTableText(lines));
}

}  // namespace kest::test

#endif
