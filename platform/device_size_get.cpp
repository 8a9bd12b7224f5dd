/*
 * Gives a size in bytes: a regular file's length, or else what BLKGETSIZE64 reports. The caller's
 * value is written only on success; failures return -1 with errno set.
 */
#include <cerrno>
#include <stddef.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "plat_block.h"

int PlatDeviceSizeGet(int fd, uint64_t *pBytes)
{
    if (pBytes == nullptr) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return -1;
    }
    if (S_ISREG(st.st_mode)) {
        *pBytes = static_cast<uint64_t>(st.st_size);
        return 0;
    }
    uint64_t bytes = 0;
    if (ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
        return -1;
    }
    *pBytes = bytes;
    return 0;
}
