/*
 * Reads a block device's size in bytes by opening it read-only and asking PlatDeviceSizeGet.
 */
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "kest_space_list.h"
#include "plat_block.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpaceDeviceSizeGet(const char *szDevPath, uint64_t *pSize)
{
    if (szDevPath == nullptr || pSize == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int fd = open(szDevPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    // A local takes the size first, so the caller's value stays untouched when the query fails.
    // The descriptor is closed on both paths.
    uint64_t bytes = 0;
    int result = 0;
    if (PlatDeviceSizeGet(fd, &bytes) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get size of device : %s , errno = %m", szDevPath);
        QLIB_ERR_SET(QLIB_ERR_IO);
        result = -1;
    } else {
        *pSize = bytes;
    }
    close(fd);
    return result;
}
