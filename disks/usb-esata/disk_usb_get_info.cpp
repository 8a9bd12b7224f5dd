/*
 * Reports a block device's size in whole MiB, given its bare name under /dev. The name checks come
 * before the path is built, so a name they refuse is never opened.
 */
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "disk_name.h"
#include "kest_extvol.h"
#include "plat_block.h"
#include "qlib_err.h"

int KESTDiskUSBGetInfo(const char *szDisk, uint64_t *pSizeMiB)
{
    if (szDisk == nullptr || pSizeMiB == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pSizeMiB = 0;
    if (!kest::disks::BareNameChecked(szDisk, kest::core::kPathComponentMax, KEST_CHECK_SITE) ||
        !kest::disks::IsPlainName(szDisk)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string path = std::string("/dev/") + szDisk;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        QLIB_ERR_SET(QLIB_ERR_IO);
        return -1;
    }
    // The later division rounds down: 1572864 bytes, or 1.5 MiB, are reported as 1.
    uint64_t bytes = 0;
    int asked = PlatDeviceSizeGet(fd, &bytes);
    close(fd);
    if (asked != 0) {
        QLIB_ERR_SET(QLIB_ERR_IO);
        return -1;
    }
    *pSizeMiB = bytes / (1024 * 1024);
    return 0;
}
