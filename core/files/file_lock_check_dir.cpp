#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io.h"
#include "file_lock_table.h"
#include "qlib_err.h"

namespace {

// Not through a link: anyone can plant one in /tmp, and the lock files
// would then be made wherever it points.
bool Exists(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

// A directory only we (and root) can change the entries of: ours or root's,
// and not writable by others unless the sticky bit keeps their hands off our
// files. Anyone else could replace a lock file and so break the locking.
bool IsTrustedDirectory(const char *path, struct stat &st)
{
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
           (st.st_uid == geteuid() || st.st_uid == 0) &&
           (!(st.st_mode & S_IWOTH) || (st.st_mode & S_ISVTX));
}

bool IsRegularFile(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool SameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The directory as this process last found every lock file in it. Its
// entries change only with its change time, so while that stands the files
// are still there and each lock need not look at them all again.
struct CheckedDir {
    bool known = false;
    struct stat st = {};

    bool Same(const struct stat &now) const
    {
        return known && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
               SameTime(now.st_mtim, st.st_mtim) && SameTime(now.st_ctim, st.st_ctim);
    }
};
CheckedDir checkedDir;

}  // namespace

int QLIBCFileLockCheckDir(void)
{
    // No trailing slash: with one, the path resolves through a link.
    static const char kLockDir[] = "/tmp/lock";
    if (!Exists(kLockDir)) {
        // Made 0700 first so that no one can use it before it is ours and
        // 0755 whatever the umask; losing the race to another process is fine.
        if (mkdir(kLockDir, 0700) == 0 && chmod(kLockDir, 0755) != 0) {
            QLIB_ERR_SET(QLIB_ERR_LOCK_DIR_FAILED);
            return -1;
        }
    }
    struct stat dir;
    if (!IsTrustedDirectory(kLockDir, dir)) {
        QLIB_ERR_SET(QLIB_ERR_LOCK_DIR_FAILED);
        return -1;
    }
    if (checkedDir.Same(dir)) {
        return 0;
    }
    checkedDir.known = false;
    for (const QLIBFILELOCK *row = kest::core::FileLockTable(); row->bit != 0; ++row) {
        if (IsRegularFile(row->szPath)) {
            continue;
        }
        // No O_TRUNC and no link followed: only ever an empty file of our own.
        int fd = kest::core::OpenNoFollow(row->szPath, O_WRONLY | O_CREAT, 0666);
        if (fd < 0) {
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
            return -1;
        }
        close(fd);
    }
    // What was made here changed the directory: the stamp is taken after,
    // and only once the clock that stamps the files has moved past it, so
    // that a change made later cannot carry the same time.
    struct timespec now = {};
    checkedDir.known = lstat(kLockDir, &checkedDir.st) == 0 && S_ISDIR(checkedDir.st.st_mode) &&
                       clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
                       (checkedDir.st.st_ctim.tv_sec < now.tv_sec ||
                        (checkedDir.st.st_ctim.tv_sec == now.tv_sec &&
                         checkedDir.st.st_ctim.tv_nsec < now.tv_nsec));
    return 0;
}
