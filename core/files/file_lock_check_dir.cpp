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
bool IsTrustedDirectory(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
           (st.st_uid == geteuid() || st.st_uid == 0) &&
           (!(st.st_mode & S_IWOTH) || (st.st_mode & S_ISVTX));
}

bool IsRegularFile(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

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
    if (!IsTrustedDirectory(kLockDir)) {
        QLIB_ERR_SET(QLIB_ERR_LOCK_DIR_FAILED);
        return -1;
    }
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
    return 0;
}
