/*
 * Opens an MTD device, asks for its geometry and applies one request to the whole of it. Each
 * failing step logs, sets the error state and ends the call; the descriptor closes when the
 * MtdDevice goes out of scope.
 */
#include "mtd_device.h"

#include <cerrno>
#include <fcntl.h>

#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::updater {

bool CheckOpened(const char *function, const char *device, const MtdDevice &mtd)
{
    if (mtd.IsOpen()) {
        return true;
    }
    // Saved before the logging, which may change errno. It is the open's own error only if the
    // caller checks directly after constructing the device.
    int error = errno;
    QLIBCLog(LOG_ERR, "%s(%d): fail to open mtd device %s, errno = %d", function, __LINE__, device,
             error);
    QLIB_ERR_SET(QLIBCErrFromErrno(error, 1, QLIB_ERR_OPEN_FAILED));
    return false;
}

int WholeDeviceCall(const char *function, const char *device, unsigned long request,
                    const char *action)
{
    if (device == nullptr) {
        QLIBCLog(LOG_ERR, "%s(%d): parameter error", function, __LINE__);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    MtdDevice mtd(device, O_RDWR);
    if (!CheckOpened(function, device, mtd)) {
        return -1;
    }
    mtd_info_user info{};
    if (PlatMtdIoctl(mtd.Fd(), MEMGETINFO, &info) != 0) {
        int error = errno;
        QLIBCLog(LOG_ERR, "%s(%d): Could not get MTD device info for %s, errno = %d", function,
                 __LINE__, device, error);
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 1, QLIB_ERR_IO));
        return -1;
    }
    // MTD offsets count from the start of the device, so 0 and info.size cover all of it.
    erase_info_user range{0, info.size};
    if (PlatMtdIoctl(mtd.Fd(), request, &range) != 0) {
        int error = errno;
        QLIBCLog(LOG_ERR, "Could not %s MTD device: %s, errno = %d\n", action, device, error);
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 1, QLIB_ERR_IO));
        return -1;
    }
    return 0;
}

}  // namespace kest::updater
