#include "mtd_device.h"

#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::updater {

bool CheckOpened(const char *function, const char *device, const MtdDevice &mtd)
{
    if (mtd.IsOpen()) {
        return true;
    }
    int error = errno;
    QLIBCLog(LOG_ERR, "%s(%d): fail to open mtd device %s, errno = %d", function, __LINE__, device,
             error);
    QLIB_ERR_SET(QLIBCErrFromErrno(error, 1, QLIB_ERR_OPEN_FAILED));
    return false;
}

bool OpenWholeDevice(const char *function, const char *device, MtdDevice &mtd, mtd_info_user &info)
{
    if (!CheckOpened(function, device, mtd)) {
        return false;
    }
    if (PlatMtdIoctl(mtd.Fd(), MEMGETINFO, &info) != 0) {
        int error = errno;
        QLIBCLog(LOG_ERR, "%s(%d): Could not get MTD device info for %s, errno = %d", function,
                 __LINE__, device, error);
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 1, QLIB_ERR_IO));
        return false;
    }
    return true;
}

}  // namespace kest::updater
