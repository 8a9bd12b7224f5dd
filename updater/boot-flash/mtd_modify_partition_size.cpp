/*
 * Hands the MTD driver a new offset and size for a partition through one ioctl on its device. Both
 * go to the driver as given, so choosing a range that fits the flash is the caller's part.
 */
#include <fcntl.h>

#include "mtd_device.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "updt_mtd.h"

using kest::updater::MtdDevice;

int KESTMTDModifyPartitionSize(const char *device, uint32_t offset, uint32_t size)
{
    if (device == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    MtdDevice mtd(device, O_RDWR);
    // Called directly after the open, while errno still holds its result.
    if (!kest::updater::CheckOpened(__func__, device, mtd)) {
        return -1;
    }
    KEST_MTD_PART_SIZE geometry{offset, size};
    if (PlatMtdIoctl(mtd.Fd(), KEST_MTD_SET_PART_SIZE, &geometry) != 0) {
        int error = errno;
        QLIBCLog(LOG_ERR, "Failed to set the mtd info of %s by ioctl, errno = %d\n", device, error);
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 1, QLIB_ERR_IO));
        return -1;
    }
    return 0;
}
