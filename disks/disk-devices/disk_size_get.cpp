/*
 * Gives a device's size in sectors of 512 bytes, so 1048576 bytes become 2048. It returns 1 with
 * *pSectors set, or 0 for a device that is gone and -1 on failure, with *pSectors untouched.
 */
#include "device_size.h"
#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTDiskSizeGet(const char *szDevicePath, uint64_t *pSectors)
{
    if (szDevicePath == nullptr || pSectors == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad paramters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    uint64_t bytes = 0;
    switch (kest::disks::DeviceBytes(szDevicePath, &bytes)) {
    case kest::disks::DeviceSize::kKnown:
        *pSectors = bytes / 512;
        return 1;
    case kest::disks::DeviceSize::kGone:
        return 0;
    case kest::disks::DeviceSize::kFailed:
        break;
    }
    return -1;
}
