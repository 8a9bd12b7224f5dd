#ifndef KEST_DISKS_SYSTEM_DEVICE_H
#define KEST_DISKS_SYSTEM_DEVICE_H

#include <cstddef>
#include <cstdio>

#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"

namespace kest::disks {

// The system's own partitions sit on md arrays over every internal disk, or
// on models without RAID directly on the first disk.
inline int SystemDevicePath(char *buf, size_t size, const char *raidDevice,
                            const char *firstDiskSuffix)
{
    if (buf == nullptr || size == 0) {
        QLIB_LOG(LOG_ERR, "%s:%d out put szDevPath can not be NULL and path length can't be zero");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char path[32];
    int length = QLIBCConfSupportRaid()
                     ? snprintf(path, sizeof path, "%s", raidDevice)
                     : snprintf(path, sizeof path, "%s/%s%s", "/dev", "sd", firstDiskSuffix);
    // A device name cut short would name another device.
    if (length < 0 || static_cast<size_t>(length) >= size) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    snprintf(buf, size, "%s", path);
    return 0;
}

}  // namespace kest::disks

#endif
