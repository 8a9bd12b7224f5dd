/*
 * Answers 1 only when the device's size can be read; a device that is gone and a failed query both
 * give 0.
 */
#include "device_size.h"
#include "kest_disk.h"
#include "qlib_err.h"

int KESTDiskIsExist(const char *szDevicePath)
{
    if (szDevicePath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    uint64_t bytes = 0;
    return kest::disks::DeviceBytes(szDevicePath, &bytes) == kest::disks::DeviceSize::kKnown ? 1
                                                                                             : 0;
}
