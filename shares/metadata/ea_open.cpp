#include <cerrno>
#include <fcntl.h>

#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "qlib_err.h"

int EAOpen(int type, const char *szPath, const char *szStream, int flags)
{
    if (szPath == nullptr || szStream == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        errno = ENOENT;
        return -1;
    }
    char path[KEST_EA_PATH_MAX];
    if (EAPath(type, szPath, szStream, path, sizeof path) != 0) {
        return -1;
    }
    if (flags & O_CREAT) {
        char dir[KEST_EA_PATH_MAX];
        if (EADirPath(type, szPath, dir, sizeof dir) != 0 ||
            EAMkdir(type == KEST_EA_TYPE_DIR ? 1 : 0, dir) != 0) {
            return -1;
        }
    }
    int fd;
    if (type == KEST_EA_TYPE_DIR) {
        fd = open(path, flags, 0777);
    } else {
        fd = open(path, flags & ~O_CREAT, 0777);
        if (fd < 0 && errno == ENOENT) {
            // An older layout may still hold what the stream would.
            EAUpgrade(szPath, szStream);
            fd = open(path, flags, 0777);
        }
    }
    if (fd < 0) {
        int err = errno;
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        errno = err;
    }
    return fd;
}
