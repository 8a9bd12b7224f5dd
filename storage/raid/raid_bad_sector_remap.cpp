/*
 * Switches an md array's auto_remap attribute in sysfs on or off. The array number is taken from
 * the path, so "/dev/md2" leads to /sys/block/md2/md/auto_remap.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "md_names.h"

int KESTRaidBadSectorRemap(const char *szMdPath, int on)
{
    if (szMdPath == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int mdNum = 0;
    // The scan accepts a minus sign, so negative numbers are turned away here before they reach
    // the sysfs path.
    if (!kest::storage::MdNumberOf(szMdPath, &mdNum) || mdNum < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d invalide path %s, errno=%m", szMdPath);
        QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
        return -1;
    }
    char path[64];
    snprintf(path, sizeof path, "/sys/block/md%d/md/auto_remap", mdNum);
    char value[4];
    // Any nonzero on becomes 1. The text is two characters long, and with its terminator fits the
    // four bytes.
    int length = snprintf(value, sizeof value, "%d\n", on ? 1 : 0);
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    bool written = fd >= 0 && write(fd, value, static_cast<size_t>(length)) == length;
    // Saved before close, which may overwrite errno.
    int error = errno;
    // A close error counts only after a good write; otherwise the earlier error is the one to
    // report.
    if (fd >= 0 && close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to %s, errno=0x%X",
                 (std::string("echo ") + (on ? "1" : "0") + " > " + path).c_str(), error);
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 0, QLIB_ERR_WRITE_FAILED));
        return -1;
    }
    return 0;
}
