// A mount table of any content, read as the external-volume records read it:
// every line kept has the disk's fields, and a device belongs to a disk only
// as "/dev/<disk>" and digits.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "external-volumes/mount_lines.h"
#include "external-volumes/volume_share_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *table = fmemopen(const_cast<uint8_t *>(data), size, "r");
    if (table == nullptr) {
        return 0;
    }
    std::vector<kest::disks::ExtMountLine> lines = kest::disks::ParseExtMountLines(table);
    fclose(table);
    for (const kest::disks::ExtMountLine &line : lines) {
        if (line.type == "aufs") {
            abort();
        }
        for (const char *disk : {"sdq", "sd", "hdc"}) {
            int partNo = -2;
            if (kest::disks::DeviceOfDisk(line.device, disk, &partNo) &&
                (line.device.compare(0, 5 + std::string(disk).size(),
                                     std::string("/dev/") + disk) != 0 ||
                 partNo < -1)) {
                abort();
            }
        }
        kest::disks::ShareMapKey("GUID", line.mountPoint);
    }
    return 0;
}
