/*
 * Tells whether an md device has a running array: 1 when the kernel describes it, 0 when it
 * answers ENODEV, and -1 for a null path or another failure. A device node can exist without a
 * running array, so opening it proves nothing.
 */
#include <cerrno>
#include <fcntl.h>
#include <linux/raid/md_u.h>
#include <unistd.h>

#include "kest_raid.h"
#include "plat_md.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTRaidIsDetected(const char *szDevPath)
{
    if (szDevPath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int fd = open(szDevPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s, errno=%m", szDevPath);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    mdu_array_info_t array{};
    int result = 1;
    if (PlatMdArrayInfoGet(fd, &array) != 0) {
        // Saved before logging, which may change errno.
        int error = errno;
        if (error == ENODEV) {
            result = 0;
        } else {
            QLIB_LOG(LOG_DEBUG, "%s:%d Failed to ioctl %s, errno=0X%X", szDevPath, error);
            QLIB_ERR_SET(QLIB_ERR_GENERAL);
            result = -1;
        }
    }
    close(fd);
    return result;
}
