#ifndef KEST_DISKS_DEVICE_FILE_NAME_H
#define KEST_DISKS_DEVICE_FILE_NAME_H

#include <cstddef>
#include <cstring>

namespace kest::disks {

constexpr size_t kDeviceFileNameSize = 128;

// The part of a progress file's name that names its device: the path after
// "/dev/" with every "/" made a ".", at most 127 characters (/dev/vg1/volume_1
// gives vg1.volume_1). Other paths lose their leading "/"s the same way.
inline void DeviceFileNamePart(const char *devPath, char (&name)[kDeviceFileNameSize])
{
    const char *rest = devPath;
    if (strncmp(rest, "/dev/", 5) == 0) {
        rest += 5;
    } else {
        rest += strspn(rest, "/");
    }
    size_t i = 0;
    for (; rest[i] != '\0' && i + 1 < kDeviceFileNameSize; ++i) {
        name[i] = rest[i] == '/' ? '.' : rest[i];
    }
    name[i] = '\0';
}

}  // namespace kest::disks

#endif
