#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qlib_owned_file.h"

int QLIBCFileOpenOwned(const char *szPath, int flags)
{
    if (szPath == nullptr || (flags & O_CREAT) != 0) {
        errno = EINVAL;
        return -1;
    }
    // Non-blocking until it is known to be a plain file: a FIFO planted there
    // would hold the reader forever.
    int fd = open(szPath, (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 || st.st_nlink != 1) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    // Emptied only once known to be root's own.
    if (((flags & O_TRUNC) != 0 && ftruncate(fd, 0) != 0) ||
        ((flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}
