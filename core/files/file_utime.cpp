#include "qlib_stat.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// A refusal (no right, or a kernel without the call) is told apart from a
// plain failure.
int Failed(int flags, const char *call, const char *path, int line)
{
    int saved = errno;
    bool refused = saved == EPERM || saved == EACCES || saved == ENOSYS;
    QLIBCErrSet(refused ? QLIB_ERR_NOT_PERMITTED : QLIB_ERR_OPERATION, QLIB_SOURCE_FILE, line);
    if (flags & QLIB_UTIME_LOG) {
        errno = saved;
        QLIBCLog(LOG_ERR, "%s:%d failed to %s [%s], err: %m", QLIB_SOURCE_FILE, line, call, path);
    }
    return -1;
}

}  // namespace

int QLIBCFileUTime(const char *szFilePath, int flags, const QLIBFILETIMES *pTime)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szFilePath, "((void *)0) != szFilePath", 0, -1);
    if (flags & QLIB_UTIME_CREATION) {
        QLIB_ARG_CHECK_TEXT(nullptr != pTime, "((void *)0) != pTime", 0, -1);
    }

    if (flags & QLIB_UTIME_ACCESS_MODIFY) {
        struct timespec times[2];
        if (pTime != nullptr) {
            times[0] = {pTime->atime.tv_sec, static_cast<long>(pTime->atime.tv_nsec)};
            times[1] = {pTime->mtime.tv_sec, static_cast<long>(pTime->mtime.tv_nsec)};
        }
        int at = (flags & QLIB_UTIME_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0;
        if (utimensat(AT_FDCWD, szFilePath, pTime != nullptr ? times : nullptr, at) != 0) {
            return Failed(flags, "__NR_utimensat", szFilePath, __LINE__);
        }
    }
    if ((flags & QLIB_UTIME_CREATION) && KESTUtime(szFilePath, &pTime->crtime) != 0) {
        return Failed(flags, "KESTUtime", szFilePath, __LINE__);
    }
    return 0;
}
