#include "qlib_stat.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "qlib_err.h"
#include "qlib_log.h"
#include "tree_path.h"
#include "tree_walk.h"
#include "trust_note.h"
#include "unique_fd.h"

namespace {

// A refusal (no right, or a kernel without the call) is told apart from a
// plain failure.
int Failed(int flags, const char *call, const char *path, int line)
{
    int saved = errno;
    bool refused = saved == EPERM || saved == EACCES || saved == ENOSYS;
    QLIBCErrSet(refused ? QLIB_ERR_NOT_PERMITTED : QLIB_ERR_OPERATION, QLIB_SOURCE_FILE, line);
    if (flags & QLIB_UTIME_LOG) {
        errno = saved;
        QLIBCLog(LOG_ERR, "%s:%d failed to %s [%s], err: %m", QLIB_SOURCE_FILE, line, call, path);
    }
    return -1;
}

}  // namespace

int QLIBCFileUTime(const char *szFilePath, int flags, const QLIBFILETIMES *pTime)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szFilePath, "((void *)0) != szFilePath", 0, -1);
    if (flags & QLIB_UTIME_CREATION) {
        QLIB_ARG_CHECK_TEXT(nullptr != pTime, "((void *)0) != pTime", 0, -1);
    }

    struct timespec times[2];
    if (pTime != nullptr) {
        times[0] = {pTime->atime.tv_sec, static_cast<long>(pTime->atime.tv_nsec)};
        times[1] = {pTime->mtime.tv_sec, static_cast<long>(pTime->mtime.tv_nsec)};
    }
    const bool follow = (flags & QLIB_UTIME_NOFOLLOW) == 0;
    // The entry itself held by its descriptor, its folder reached as
    // tree_path.h reaches one and a link at its name followed only where
    // nobody but root could have laid it (ELOOP elsewhere); a link itself
    // (no follow) is changed by its name in that held folder.
    kest::core::Folder folder;
    std::string name;
    struct stat st;
    if (szFilePath[0] == '/' &&
        (!kest::core::OpenTreeParent(szFilePath, &folder, &name) ||
         fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)) {
        return Failed(flags, "__NR_utimensat", szFilePath, __LINE__);
    }
    kest::base::UniqueFd entry;
    std::string held = szFilePath;
    if (folder.Valid() && !(S_ISLNK(st.st_mode) && !follow)) {
        const bool linksTrusted = kest::core::HoldsTrustedLinks(folder);
        entry.Reset(
            openat(folder.Fd(), name.c_str(),
                   O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (linksTrusted ? 0 : O_NOFOLLOW)));
        if (!entry.Valid()) {
            return Failed(flags, "__NR_utimensat", szFilePath, __LINE__);
        }
        // The times are the named entry's own: the change is for it.
        kest::core::NoteUsersOwnFile(entry.Get());
        held = "/proc/self/fd/" + std::to_string(entry.Get());
    }
    if (flags & QLIB_UTIME_ACCESS_MODIFY) {
        const struct timespec *given = pTime != nullptr ? times : nullptr;
        int rc = entry.Valid() ? futimens(entry.Get(), given)
                 : folder.Valid()
                     ? utimensat(folder.Fd(), name.c_str(), given, AT_SYMLINK_NOFOLLOW)
                     : utimensat(AT_FDCWD, szFilePath, given, follow ? 0 : AT_SYMLINK_NOFOLLOW);
        if (rc != 0) {
            return Failed(flags, "__NR_utimensat", szFilePath, __LINE__);
        }
    }
    if ((flags & QLIB_UTIME_CREATION) && KESTUtime(held.c_str(), &pTime->crtime) != 0) {
        return Failed(flags, "KESTUtime", szFilePath, __LINE__);
    }
    return 0;
}
