#ifndef KEST_TESTS_SPACE_LIST_FIXTURE_H
#define KEST_TESTS_SPACE_LIST_FIXTURE_H

// The spaces a test's volumes stand on, as the storage library finds them:
// the space map (/tmp/space/space_mapping.xml), joined with the md arrays and
// LVM groups of the simulation, the build files of spaces being built and
// the layer status file. A volume's space is one line:
//
//   spaces.Set({{"/volume1", "/dev/md2"},
//               {"/volume2", "/dev/md3", SPACE_CONTAINER_EBOX, SPACE_FLAG_BUILDING}});
//
// Array mdN is a RAID 1 (or of the level named) of its own disks: partition
// 5 of internal disk sd<'a' + N - 2> (md2 on sda5), of expansion-unit disk
// sdw<'a' + N - 2> (md2 on sdwa5), or of both for a space across
// containers. A pool's volume ("/dev/vg1/volume_1") lies in its group on the
// lowest array number the other spaces leave free. Made, the list writes the storage model's
// defaults (as StorageFixture does), which a test then writes its own over;
// Set adds the port bits of its disks to them (/etc.defaults/kestinfo.conf),
// keeping every other line, and WriteDefaults rewrites them with those bits.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kest_space.h"
#include "support/storage/storage_fixture.h"

namespace kest::test {

struct VolumeSpace {
    std::string path;    // its reference, "/volume1"
    std::string device;  // "/dev/md2", a pool's volume "/dev/vg1/volume_1", a partition "/dev/sdy1"
    int container = SPACE_CONTAINER_INTERNAL;  // where its array's disks are
    int flags = 0;                             // SPACE_FLAG_BUILDING: a cache is being built for it
    std::string layer{};  // the device on top of it ("/dev/mapper/cachedev1"), or none
    int level = 1;        // the kernel's RAID level of its array
};

class SpaceList {
public:
    // Exactly these spaces from now on, listed in this order.
    void Set(const std::vector<VolumeSpace> &spaces);
    // A space map the library cannot read: every enumeration fails.
    void Break();
    // The model's defaults: exactly these lines and the ports of the disks.
    void WriteDefaults(const std::vector<std::pair<std::string, std::string>> &pairs);

private:
    void AddPorts();

    StorageFixture storage_;
    uint64_t internalBits_ = 0;  // the port masks of the spaces' disks
    uint64_t unitBits_ = 0;
};

}  // namespace kest::test

#endif
