#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qlib_bdb.h"
#include "qlib_bdb_mode.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// The flags the 1.85 library takes; it refuses any other with EINVAL, which
// would read as a file that is not a database.
constexpr int kAcceptedFlags = O_ACCMODE | O_CREAT | O_EXCL | O_TRUNC | O_NONBLOCK;

// The btree parameters as the 1.85 library itself lays them out: its flags
// are a long, which the newer library's header of the same name makes 32
// bits, so that on a 64-bit host every field after them would be misread.
struct BtreeInfo185 {
    unsigned long flags;
    unsigned cachesize;
    int maxkeypage;
    int minkeypage;
    unsigned psize;
    int (*compare)(const DBT *, const DBT *);
    size_t (*prefix)(const DBT *, const DBT *);
    int lorder;
};
// Only the flags' width tells the layouts apart. On the appliance's 32-bit
// target a long is four bytes, every field is, and the two layouts are one.
static_assert(offsetof(BtreeInfo185, cachesize) == sizeof(unsigned long),
              "the cache size follows the long flags");
static_assert(sizeof(long) != 4 ||
                  (sizeof(BtreeInfo185) == 32 && sizeof(BtreeInfo185) == sizeof(BTREEINFO) &&
                   offsetof(BtreeInfo185, cachesize) == offsetof(BTREEINFO, cachesize) &&
                   offsetof(BtreeInfo185, psize) == offsetof(BTREEINFO, psize) &&
                   offsetof(BtreeInfo185, compare) == offsetof(BTREEINFO, compare) &&
                   offsetof(BtreeInfo185, lorder) == offsetof(BTREEINFO, lorder) &&
                   offsetof(BtreeInfo185, lorder) == 28),
              "the 32-bit layout: eight fields of four bytes");

bool ValidFlags(int flags)
{
    int access = flags & O_ACCMODE;
    return (flags & ~kAcceptedFlags) == 0 && (access == O_RDONLY || access == O_RDWR);
}

// Only a plain open may take a file that is not a database for a stale copy
// to delete and rebuild.
bool PlainOpen(int flags)
{
    int rest = flags & ~O_CREAT;
    return rest == O_RDONLY || rest == O_RDWR;
}

int OpenErrorCode(int errnum)
{
    // EINVAL: no database file, a stale copy that the caller rebuilds.
    return errnum == EINVAL
               ? QLIB_ERR_DB_FORMAT
               : kest::core::ErrFromErrno(errnum, {ENOENT, EACCES, ENOSPC}, QLIB_ERR_OPEN_FAILED);
}

void ReportOpenError(int errnum)
{
    if (OpenErrorCode(errnum) == QLIB_ERR_OPEN_FAILED) {
        errno = errnum;
        QLIB_LOG(LOG_NOTICE, "%s:%d errno=%d/%m, dbopen failed.", errnum);
    }
    QLIB_ERR_SET(OpenErrorCode(errnum));
}

// Removes the path only while it still names the file that was opened.
void RemoveIfSame(const char *path, int fd)
{
    struct stat opened;
    struct stat named;
    if (fstat(fd, &opened) == 0 && lstat(path, &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
        QLIB_LOG(LOG_ERR, "%s:%d [%s] format error, remove it.", path);
        unlink(path);
    }
}

}  // namespace

QLIBBDB *QLIBIBdbOpenCached(const char *szPath, int flags, int fDup, mode_t mode,
                            unsigned cacheBytes)
{
    QLIB_ARG_CHECK(nullptr != szPath, 0, nullptr);
    QLIB_ARG_CHECK('\0' != szPath[0], 0, nullptr);
    QLIB_ARG_CHECK_TEXT(ValidFlags(flags), "flags", flags, nullptr);

    // The library opens by path and cannot be told not to follow a link, so
    // the file is opened here and the library given this very file.
    int fd = open(szPath, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        ReportOpenError(errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        QLIB_LOG(LOG_NOTICE, "%s:%d [%s] not a regular file.", szPath);
        QLIB_ERR_SET(QLIB_ERR_DB_FORMAT);
        close(fd);
        return nullptr;
    }
    char self[32];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);

    BtreeInfo185 info = {};
    info.flags = fDup == 1 ? R_DUP : 0;
    info.lorder = 1234;  // the appliance's order, whatever the host's
    info.cachesize = cacheBytes;
    DB *db = dbopen(self, flags & ~(O_CREAT | O_EXCL | O_TRUNC), mode, DB_BTREE, &info);
    if (db == nullptr) {
        int errnum = errno;
        ReportOpenError(errnum);
        if (errnum == EINVAL && PlainOpen(flags)) {
            RemoveIfSame(szPath, fd);
        }
        close(fd);
        return nullptr;
    }
    // Only when it differs: a change of mode is a change of the file's
    // status time, which tells readers the file changed.
    if (geteuid() == 0 && (st.st_mode & 07777) != (mode & 07777) && fchmod(fd, mode) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d errno=%d/%m, chmod failed.", errno);
    }
    close(fd);

    auto *handle = static_cast<QLIBBDB *>(calloc(1, sizeof(QLIBBDB)));
    if (handle == nullptr) {
        db->close(db);
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    handle->pDb = db;
    handle->iCursorType = QLIB_BDB_CURSOR_NEXT;
    return handle;
}
