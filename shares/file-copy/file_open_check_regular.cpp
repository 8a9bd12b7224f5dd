/*
 * Opens a path and hands back the descriptor only when it is a regular file. The type is read from
 * the open descriptor rather than the path, so a name swapped in between cannot pass the check.
 */
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io.h"
#include "kest_file_copy.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_stat.h"

int KESTFileOpenCheckRegular(const char *szPath, int flags, mode_t mode, struct stat *pSt,
                             KESTSTAT *pKestSt)
{
    if (szPath == nullptr || (pSt == nullptr && pKestSt == nullptr)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Never wait for the other end of a pipe (it is refused below anyway),
    // never reach another file through a link at the last name.
    int fd = kest::core::OpenNoFollow(szPath, flags | O_NONBLOCK, mode);
    if (fd < 0) {
        // Setting the error code, logging or closing may change errno, so it is saved first and
        // put back for the caller.
        int err = errno;
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        errno = err;
        return -1;
    }
    bool stated = pSt != nullptr ? fstat(fd, pSt) == 0 : true;
    if (stated && pKestSt != nullptr) {
        stated = QLIBCFileFStat(fd, KESTST_STAT | KESTST_SMB_ATTR | KESTST_CRTIME, pKestSt) == 0;
    }
    if (!stated) {
        int err = errno;
        QLIB_LOG(LOG_ERR, "%s:%d stat src: [%s] [(%d)%m]", szPath, err);
        close(fd);
        errno = err;
        return -1;
    }
    mode_t type = pSt != nullptr ? pSt->st_mode : pKestSt->st_mode;
    // O_NONBLOCK served only the open; it is cleared again unless the caller's flags asked for it.
    if (!S_ISREG(type) ||
        (!(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
        close(fd);
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        // Set after close so that it survives; EISDIR lets the caller tell a folder from other
        // refusals.
        errno = S_ISDIR(type) ? EISDIR : EINVAL;
        return -1;
    }
    return fd;
}
