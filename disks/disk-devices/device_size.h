#ifndef KEST_DISKS_DEVICE_SIZE_H
#define KEST_DISKS_DEVICE_SIZE_H

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

#include "plat_block.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::disks {

enum class DeviceSize { kKnown, kGone, kFailed };

// The size in bytes of a device opened read-only. A disk pulled out leaves
// its node behind and opens with ENXIO: it is gone, not broken, and nothing
// is logged. Other failures are logged and set the error state.
inline DeviceSize DeviceBytes(const char *path, uint64_t *bytes)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENXIO) {
            return DeviceSize::kGone;
        }
        int error = errno;
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s, errno=%m", path);
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 1, QLIB_ERR_OPEN_FAILED));
        return DeviceSize::kFailed;
    }
    DeviceSize result = DeviceSize::kKnown;
    if (PlatDeviceSizeGet(fd, bytes) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to ioctl %s, errno=%m", path);
        QLIB_ERR_SET(QLIB_ERR_IO);
        result = DeviceSize::kFailed;
    }
    close(fd);
    return result;
}

}  // namespace kest::disks

#endif
