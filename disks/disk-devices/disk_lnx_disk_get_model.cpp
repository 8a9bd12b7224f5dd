/*
 * Reads a disk's model line from /sys/block into the caller's buffer. The name must be that of a
 * whole disk, since partitions have no entry of their own there. A line longer than the buffer is
 * cut, and the buffer stays untouched until the model file is open.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "disk_name.h"
#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTDiskLnxDiskGetModel(const char *szDevicePath, char *szBuf, int cbBuf)
{
    if (szDevicePath == nullptr || szBuf == nullptr || cbBuf < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters.");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *name = kest::disks::LastComponent(szDevicePath);
    if (!kest::disks::IsBareName(name)) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters.");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Opened only to prove that the device can be; nothing is read from it.
    int fd = open(szDevicePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, because the calls that follow may change errno.
        int error = errno;
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s. %d (%s)", szDevicePath, error, strerror(error));
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    close(fd);
    std::string path = std::string("/sys/block/") + name + "/device/model";
    kest::disks::File model = kest::disks::OpenFile(path);
    if (!model) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s", path.c_str());
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    if (fgets(szBuf, cbBuf, model.get()) == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed get disk model");
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    // Without a line end this rewrites the terminator already there.
    szBuf[strcspn(szBuf, "\n")] = '\0';
    return 0;
}
