#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_stamp.h"
#include "file_trust.h"
#include "file_lock_table.h"
#include "qlib_err.h"
#include "shared_names.h"
#include "unique_fd.h"

namespace {

// The folder as this process last found every lock file in it: root's own,
// written by nobody else (so, in sticky /tmp, nobody else can swap it or
// anything in it). Its entries change only with its stamp, so while that
// stands the files are still there and each lock need not look at them all
// again. A stamp is kept only when it was read a tick of the folder's file
// system after the folder's last change: a later change then stamps it anew.
struct CheckedDir {
    bool known = false;
    kest::core::FileStamp stamp;
};
CheckedDir checkedDir;

// The lock file's name inside the folder.
const char *LockFileName(const QLIBFILELOCK &row)
{
    return row.szPath + sizeof QLIB_LOCK_DIR;
}

}  // namespace

int QLIBCFileLockCheckDir(void)
{
    struct stat dir;
    if (checkedDir.known && lstat(QLIB_LOCK_DIR, &dir) == 0 &&
        kest::core::StampOf(dir) == checkedDir.stamp) {
        return 0;
    }
    checkedDir.known = false;
    const struct timespec lookedAt = kest::core::StampClockNow();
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
        // No O_TRUNC and no link followed: only ever an empty file of our
        // own, of mode 0644 whatever the umask.
        int fd =
            openat(folder.Get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        bool made = fd >= 0 && fchmod(fd, 0644) == 0;
        if (fd >= 0) {
            close(fd);
        }
        // Made meanwhile by another process of root's.
        bool there = !made && errno == EEXIST && fstatat(folder.Get(), name, &st, 0) == 0 &&
                     S_ISREG(st.st_mode);
        if (!made && !there) {
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
            return -1;
        }
    }
    struct stat st;
    if (fstat(folder.Get(), &st) == 0) {
        checkedDir.stamp = kest::core::StampOf(st);
        checkedDir.known = kest::core::StampSettled(
            checkedDir.stamp, kest::core::StampTickNanos(folder.Get(), st), lookedAt);
    }
    return 0;
}
