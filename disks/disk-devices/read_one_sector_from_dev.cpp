/*
 * Reads one 512-byte sector of a device, given by path or bare name, into pBuf, which must have
 * room for all of it. Once the device is open, a failure is kept in result instead of returned at
 * once, so the single close at the end serves both outcomes. After a failed read pBuf may hold
 * part of the sector.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "disk_name.h"
#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTReadOneSectorFromDev(const char *szDevice, uint32_t sector, void *pBuf)
{
    if (szDevice == nullptr || pBuf == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char path[128];
    bool isPath = strncmp(szDevice, "/dev/", 5) == 0;
    // A path cut to fit, or a name that leaves /dev, would read another device.
    if (isPath ? strlen(szDevice) >= sizeof path
               : !kest::disks::BareNameChecked(szDevice, sizeof path - 6, KEST_CHECK_SITE)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    snprintf(path, sizeof path, isPath ? "%s" : "/dev/%s", szDevice);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): failed to open device [%s] (errno = %d)", path, errno);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int result = 0;
    // Widened to 64 bits first: sector 8388608 lies at 4294967296, which 32 bits cannot hold.
    off_t offset = static_cast<off_t>(uint64_t{sector} * 512);
    // A fresh descriptor already stands at sector 0.
    if (sector != 0 && lseek(fd, offset, SEEK_SET) != offset) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): failed to seek device [%s] (errno = %d)", path, errno);
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        result = -1;
    }
    size_t done = 0;
    // A read may return less than asked: after 200 bytes the next one asks for 312. Reaching the
    // end before 512 counts as an error.
    while (result == 0 && done < 512) {
        ssize_t got = read(fd, static_cast<char *>(pBuf) + done, 512 - done);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d): failed to read device [%s] (errno = %d)", path, errno);
            QLIB_ERR_SET(QLIB_ERR_IO);
            result = -1;
        } else {
            done += static_cast<size_t>(got);
        }
    }
    close(fd);
    return result;
}
