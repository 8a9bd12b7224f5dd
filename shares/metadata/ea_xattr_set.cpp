#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "ea_place.h"
#include "ea_rsrc_access.h"
#include "kest_ea.h"
#include "plat_xattr.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

int SetResourceFork(const char *szPath, const void *szValue, int cbValue, int flags)
{
    // The file itself is held: the fork, its mode and the caller's rights are
    // the ones of the file the path named, whatever is renamed meanwhile.
    kest::shares::ea::HeldEntry held;
    struct stat st;
    if (!held.Open(szPath) || fstat(held.Fd(), &st) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to stat(%s). %m", szPath);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        QLIB_ERR_SET(QLIB_ERR_FILE_NOT_FOUND);  // a folder has no fork
        return -1;
    }
    kest::shares::ea::RsrcAccess access(held.Fd(), held.Path().c_str(), st, W_OK);
    if (!access.Allowed()) {
        return -1;
    }
    struct stat fork;
    if (PlatRsrcStat(held.Path().c_str(), &fork) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to stat(%s). %m", szPath);
        return -1;
    }
    if (fork.st_size == 0 && (flags & XATTR_REPLACE)) {
        errno = ENODATA;
        return -1;
    }
    if (fork.st_size > 0 && (flags & XATTR_CREATE)) {
        errno = EEXIST;
        return -1;
    }
    FILE *file = PlatRsrcOpen(held.Path().c_str(), "w+b");
    if (file == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to open(%s). %m", szPath);
        return -1;
    }
    size_t length = static_cast<size_t>(cbValue);
    // Complete and on the disk before the call reports it, like the file
    // whose fork it is.
    bool written =
        fwrite(szValue, 1, length, file) == length && fflush(file) == 0 && fsync(fileno(file)) == 0;
    if (fclose(file) != 0 || !written) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to write(%s). %m", szPath);
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}

}  // namespace

int EAXattrSet(const char *szPath, const char *szName, const void *szValue, int cbValue, int flags)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szPath, "((void *)0) != szPath", 0, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != szName, "((void *)0) != szName", 0, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != szValue, "((void *)0) != szValue", 0, -1);
    QLIB_ARG_CHECK_TEXT(0 <= cbValue, "0 <= cbValue", cbValue, -1);
    if (strcmp(szName, KEST_EA_RESOURCE_FORK) == 0) {
        return SetResourceFork(szPath, szValue, cbValue, flags);
    }
    return PlatSetxattr(szPath, szName, szValue, static_cast<size_t>(cbValue), flags);
}
