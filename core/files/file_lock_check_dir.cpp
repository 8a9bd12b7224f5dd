#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_trust.h"
#include "file_lock_table.h"
#include "qlib_err.h"
#include "shared_names.h"
#include "unique_fd.h"

namespace {

// The folder as this process last found every lock file in it: root's own,
// written by nobody else (so, in sticky /tmp, nobody else can swap it or
// anything in it), its stamps unchanged. Its entries change only with its
// change time, so while that stands the files are still there and each lock
// need not look at them all again.
struct CheckedDir {
    bool known = false;
    struct stat st = {};

    bool Same(const struct stat &now) const
    {
        return known && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
               now.st_mtim.tv_sec == st.st_mtim.tv_sec &&
               now.st_mtim.tv_nsec == st.st_mtim.tv_nsec &&
               now.st_ctim.tv_sec == st.st_ctim.tv_sec && now.st_ctim.tv_nsec == st.st_ctim.tv_nsec;
    }
};
CheckedDir checkedDir;

// The stamp is kept only once the clock that stamps the files has moved past
// it, so that a change made later cannot carry the same time.
bool StampSettled(const struct stat &st)
{
    struct timespec now = {};
    return clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
           (st.st_ctim.tv_sec < now.tv_sec ||
            (st.st_ctim.tv_sec == now.tv_sec && st.st_ctim.tv_nsec < now.tv_nsec));
}

// The lock file's name inside the folder.
const char *LockFileName(const QLIBFILELOCK &row)
{
    return row.szPath + sizeof QLIB_LOCK_DIR;
}

}  // namespace

int QLIBCFileLockCheckDir(void)
{
    struct stat dir;
    if (lstat(QLIB_LOCK_DIR, &dir) == 0 && checkedDir.Same(dir)) {
        return 0;
    }
    checkedDir.known = false;
    // Root's own folder of mode 0755, made anew when anything else stands
    // there, so that nobody else can lay or replace a lock file.
    kest::base::UniqueFd folder(kest::core::OpenSharedFolder(QLIB_LOCK_DIR, 0755));
    if (!folder.Valid()) {
        QLIB_ERR_SET(QLIB_ERR_LOCK_DIR_FAILED);
        return -1;
    }
    for (const QLIBFILELOCK *row = kest::core::FileLockTable(); row->bit != 0; ++row) {
        struct stat st;
        const char *name = LockFileName(*row);
        if (fstatat(folder.Get(), name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
            continue;
        }
        // No O_TRUNC and no link followed: only ever an empty file of our own.
        int fd = openat(folder.Get(), name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
            return -1;
        }
        close(fd);
    }
    checkedDir.known = fstat(folder.Get(), &checkedDir.st) == 0 && StampSettled(checkedDir.st);
    return 0;
}
