/*
 * Opens a metadata file of either kind: "@eaDir" requests go to EAOpen unchanged, and the double
 * kind opens the path that EAPathByKind gives.
 */
#include <cerrno>
#include <fcntl.h>

#include "ea_place.h"
#include "kest_ea.h"
#include "qlib_err.h"

int EAOpenByKind(int type, const char *szPath, const char *szStream, int flags, int kind)
{
    if (kind == KEST_EA_KIND_EADIR) {
        return EAOpen(type, szPath, szStream, flags);
    }
    if (kind != KEST_EA_KIND_DOUBLE) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        errno = ENOENT;
        return -1;
    }
    char path[KEST_EA_PATH_MAX];
    if (EAPathByKind(type, szPath, szStream, path, sizeof path, kind) != 0) {
        return -1;
    }
    // Without O_CREAT a file of this kind is opened but not made here, and a missing one comes
    // back as ENOENT.
    int fd = kest::shares::ea::OpenAtPath(path, flags & ~O_CREAT);
    if (fd < 0) {
        int err = errno;
        QLIB_ERR_SET(err == ENOENT ? QLIB_ERR_FILE_NOT_FOUND : QLIB_ERR_OPEN_FAILED);
        errno = err;
    }
    return fd;
}
