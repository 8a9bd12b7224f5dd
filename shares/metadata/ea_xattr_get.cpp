/*
 * Reads one extended attribute of a path. EAXattrGet checks the arguments and hands ordinary names
 * to PlatGetxattr, while the resource fork's name goes to GetResourceFork, which holds the file,
 * gains access through RsrcAccess and reads the fork as a file of its own.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_place.h"
#include "ea_rsrc_access.h"
#include "kest_ea.h"
#include "owned_ptr.h"
#include "plat_xattr.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// Returns the fork's size or -1, and refuses a short buffer before reading. For a fork of 300
// bytes, cbValue 0 returns 300 and reads nothing, 200 fails with ERANGE, and 300 or more gets the
// bytes.
int GetResourceFork(const char *szPath, void *szValue, int cbValue)
{
    // The file itself is held: the fork, its mode and the caller's rights are
    // the ones of the file the path named, whatever is renamed meanwhile.
    kest::shares::ea::HeldEntry held;
    struct stat st;
    if (!held.Open(szPath) || fstat(held.Fd(), &st) != 0) {
        // Kept aside and put back, so that the caller sees the cause whatever setting the error
        // state does to errno.
        int err = errno;
        QLIB_ERR_SET(err == ENOENT   ? QLIB_ERR_FILE_NOT_FOUND
                     : err == EACCES ? QLIB_ERR_ACCESS_DENIED
                                     : QLIB_ERR_STAT_FAILED);
        errno = err;
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        QLIB_ERR_SET(QLIB_ERR_FILE_NOT_FOUND);  // a folder has no fork
        return -1;
    }
    // This must live until the fork is read, as its destructor takes back a lent owner-execute
    // bit. It is declared after held so that it is destroyed first, while the descriptor it
    // changes the mode through is still open.
    kest::shares::ea::RsrcAccess access(held.Fd(), held.Path().c_str(), st, R_OK);
    if (!access.Allowed()) {
        return -1;
    }
    struct stat fork;
    if (PlatRsrcStat(held.Path().c_str(), &fork) != 0) {
        if (errno != ENOENT) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to stat(%s). %m", szPath);
        }
        return -1;
    }
    // An empty fork is reported as a missing attribute, not as a value of length 0.
    if (fork.st_size == 0) {
        QLIB_ERR_SET(QLIB_ERR_FILE_NOT_FOUND);
        errno = ENODATA;
        return -1;
    }
    // The size is returned as an int, so 2147483647 bytes is the most that can be reported.
    if (fork.st_size > 0x7FFFFFFF) {
        QLIB_ERR_SET(QLIB_ERR_RESULT_TOO_LONG);
        errno = ERANGE;
        return -1;
    }
    int size = static_cast<int>(fork.st_size);
    if (cbValue == 0) {
        return size;
    }
    if (cbValue < size) {
        QLIB_ERR_SET(QLIB_ERR_RESULT_TOO_LONG);
        errno = ERANGE;
        return -1;
    }
    kest::base::UniqueFile file(PlatRsrcOpen(held.Path().c_str(), "rb"));
    if (!file) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to open(%s). %m", szPath);
        return -1;
    }
    if (fread(szValue, 1, static_cast<size_t>(size), file.get()) != static_cast<size_t>(size)) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to read(%s). %m", szPath);
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    return size;
}

}  // namespace

int EAXattrGet(const char *szPath, const char *szName, void *szValue, int cbValue)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szPath, "((void *)0) != szPath", 0, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != szName, "((void *)0) != szName", 0, -1);
    QLIB_ARG_CHECK_TEXT(0 <= cbValue, "0 <= cbValue", cbValue, -1);
    QLIB_ARG_CHECK_TEXT((0 < cbValue && nullptr != szValue) || 0 == cbValue,
                        "((0 < cbValue && NULL != szValue) || 0 == cbValue)", cbValue, -1);
    if (strcmp(szName, KEST_EA_RESOURCE_FORK) == 0) {
        return GetResourceFork(szPath, szValue, cbValue);
    }
    ssize_t length = PlatGetxattr(szPath, szName, szValue, static_cast<size_t>(cbValue));
    return length < 0 ? -1 : static_cast<int>(length);
}
