/*
 * Copies the geometry the MTD driver reports for a device into the caller's buffer, opening the
 * device read-only for that one query.
 */
#include <cstring>
#include <fcntl.h>

#include "mtd_device.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "updt_mtd.h"

using kest::updater::MtdDevice;

int KESTMTDGetDeviceInfo(const char *device, void *buffer, int size)
{
    // A buffer larger than the structure is accepted, and the bytes past it stay zero.
    if (device == nullptr || buffer == nullptr || size < static_cast<int>(sizeof(mtd_info_user))) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Cleared before the open, so a failed open or query leaves zeros rather than old contents; a
    // parameter error leaves the buffer untouched.
    memset(buffer, 0, static_cast<size_t>(size));
    MtdDevice mtd(device, O_RDONLY);
    if (!mtd.IsOpen()) {
        int error = errno;
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): fail to open mtd device, errno = %d", error);
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 1, QLIB_ERR_OPEN_FAILED));
        return -1;
    }
    mtd_info_user info{};
    if (PlatMtdIoctl(mtd.Fd(), MEMGETINFO, &info) != 0) {
        int error = errno;
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): fail to get mtd size, errno = %d", error);
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 1, QLIB_ERR_IO));
        return -1;
    }
    memcpy(buffer, &info, sizeof info);
    return 0;
}
