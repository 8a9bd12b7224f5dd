#include "index_queues.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "accounts/account_euid.h"
#include "core_clock.h"
#include "file_io.h"
#include "file_trust.h"
#include "kest_share_index.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "tree_path.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace kest::shares::index {

namespace {

constexpr int kAttempts = 16;

// A fresh queue renamed over what stands at the name: root's appends never
// go into a file that somebody else laid there (a second name of another's
// file, a link, a FIFO). The descriptor, or -1 (logged) with the name as it
// was.
int ReplaceShareQueue(const kest::core::Folder &folder, const std::string &name, const char *path)
{
    std::string temp;
    kest::base::UniqueFd fd(
        folder.MakeTemporary(name.c_str(), O_WRONLY | O_APPEND | O_SYNC, 0777, &temp));
    if (!fd.Valid()) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s (%s).", path, strerror(errno));
        return -1;
    }
    if (!folder.Rename(temp.c_str(), folder, name.c_str(), 0)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s (%s).", path, strerror(errno));
        folder.RemoveFile(temp.c_str());
        return -1;
    }
    QLIB_LOG(LOG_WARNING, "%s:%d %s was not the system's own queue: replaced", path);
    return fd.Release();
}

// Whether the queue open on the descriptor is root's own file with no other
// name.
bool OwnQueue(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && kest::core::OwnedByUs(st) &&
           st.st_nlink == 1;
}

// A queue lives where users' files do (the share's folder in the volume's
// "@eaDir", which everyone may write): its folder is reached with no link
// followed on the way (tree_path.h) and the queue opened through it, never
// through a link, never a FIFO or device in its place, and written only
// while it is root's own (else replaced).
int OpenShareQueue(const char *path)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        kest::core::Folder folder;
        std::string name;
        struct stat st;
        if (!kest::core::OpenTreeParent(path, &folder, &name)) {
            if (errno != ENOENT) {
                return -1;
            }
            // Its folder may be made meanwhile.
            QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s (%s).", path, strerror(errno));
        } else if (folder.StatChild(name.c_str(), &st)) {
            if (S_ISDIR(st.st_mode)) {
                errno = EISDIR;
                return -1;
            }
            if (!S_ISREG(st.st_mode) || !kest::core::OwnedByUs(st) || st.st_nlink != 1) {
                return ReplaceShareQueue(folder, name, path);
            }
            kest::base::UniqueFd fd(folder.OpenFileAs(name.c_str(), O_WRONLY | O_APPEND | O_SYNC,
                                                      kest::core::NodeIdOf(st)));
            if (fd.Valid() && !OwnQueue(fd.Get())) {
                return ReplaceShareQueue(folder, name, path);
            }
            if (!fd.Valid() && (errno == ELOOP || errno == ESTALE || errno == EINVAL)) {
                continue;  // swapped since it was looked at: judged again
            }
            if (fd.Valid() || errno != EACCES) {
                return fd.Release();
            }
        } else if (errno != ENOENT) {
            return -1;
        } else {
            int fd = folder.OpenFile(name.c_str(), O_WRONLY | O_APPEND | O_SYNC | O_CREAT | O_EXCL,
                                     0777);
            if (fd >= 0) {
                return fd;
            }
            if (errno == EEXIST) {
                continue;  // made meanwhile by another writer
            }
            QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s (%s).", path, strerror(errno));
        }
        kest::core::PauseSeconds(1);
    }
    return -1;
}

// Whether a line is queued in the queue or in its ".tmp" (the daemon's
// taken part), each read through a descriptor opened as the queue is: only
// a queue of root's own counts (one a user laid is replaced at the write).
bool Queued(const std::string &path, const char *pattern, int flags)
{
    char line[PATH_MAX + 64];
    for (const std::string &file : {path, path + ".tmp"}) {
        kest::core::Folder folder;
        std::string name;
        struct stat st;
        if (!kest::core::OpenTreeParent(file, &folder, &name) ||
            !folder.StatChild(name.c_str(), &st)) {
            continue;
        }
        kest::base::UniqueFd fd(
            folder.OpenFileAs(name.c_str(), O_RDONLY, kest::core::NodeIdOf(st)));
        if (!fd.Valid() || !OwnQueue(fd.Get())) {
            continue;
        }
        const std::string held = "/proc/self/fd/" + std::to_string(fd.Get());
        int found = QLIBCFileGetLine(held.c_str(), pattern, line, sizeof line, flags);
        if (found > 0 || (found < 0 && QLIBCErrGet() == QLIB_ERR_BUFFER_TOO_SMALL)) {
            return true;
        }
    }
    return false;
}

// The queues are open to everyone, the daemons' users among them: a holder
// that never lets go is waited for a bounded time, never for ever.
constexpr unsigned kLockWaitMs = 16000;
constexpr unsigned kLockStepMs = 50;

bool LockQueue(int fd)
{
    for (unsigned waited = 0;; waited += kLockStepMs) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        if (waited >= kLockWaitMs) {
            errno = ETIMEDOUT;
            return false;
        }
        kest::core::PauseMillis(kLockStepMs);
    }
}

int WriteLocked(int fd, const std::string &line)
{
    if (!LockQueue(fd)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to lock file. (%s)", strerror(errno));
        QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
        return -1;
    }
    int rc = 0;
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to write data. (%s)", strerror(errno));
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        rc = -1;
    }
    if (flock(fd, LOCK_UN) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to unlock file. (%s)", strerror(errno));
    }
    return rc;
}

// 1 written, 0 the queue could not be opened (try again), -1 the write
// failed, -2 the queue's lock was not had within its bound.
int AppendMedia(const std::string &line)
{
    int fd = kest::core::OpenNoFollow(KEST_INDEX_QUEUE, O_RDWR | O_CREAT | O_APPEND, 0777);
    if (fd < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d %m: failed to open %s", KEST_INDEX_QUEUE);
        return 0;
    }
    if (!LockQueue(fd)) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to lock: %m");
        close(fd);
        return -2;
    }
    int rc = 1;
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        QLIB_LOG(LOG_ERR, "%s:%d %m: failed to write %s", KEST_INDEX_QUEUE);
        rc = -1;
    }
    if (flock(fd, LOCK_UN) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to unlock: %m");
    }
    close(fd);
    return rc;
}

// The marker tells a daemon that starts later that work is waiting. Only
// root's own counts: anything else at its name is put aside by a fresh one.
void WakeDaemon()
{
    if (QLIBCProcSignalByPidFile(KEST_INDEX_PID_FILE, SIGUSR1) == 0) {
        kest::core::ClearSharedMarker(KEST_INDEX_MARKER);
        return;
    }
    if (!kest::core::SharedMarker(KEST_INDEX_MARKER) &&
        kest::core::SetSharedMarker(KEST_INDEX_MARKER)) {
        QLIB_LOG(LOG_ERR, "%s:%d Indexing daemon is not running");
    }
}

}  // namespace

int WriteShareQueue(const KESTSHARE &share, const std::string &line, bool rebuild)
{
    char queue[PATH_MAX];
    if (KESTShareFIndexQueuePathGet(share.szName, queue, sizeof queue) < 0) {
        return -1;
    }
    // Every rebuild line is "R:" alone: a queued path that ends with the
    // letters must not hide one.
    if (rebuild &&
        Queued(queue,
               "R:", QLIB_FILE_MATCH_PREFIX | QLIB_FILE_MATCH_SUFFIX | QLIB_FILE_MATCH_NOCASE)) {
        return 0;
    }
    int fd = OpenShareQueue(queue);
    if (fd < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int rc = WriteLocked(fd, line);
    close(fd);
    return rc;
}

int WriteMediaQueue(const std::string &line)
{
    int written = 0;
    {
        RootEuid root;
        for (int attempt = 0; attempt < kAttempts && written == 0; ++attempt) {
            if (attempt > 0) {
                kest::core::PauseSeconds(1);
            }
            written = AppendMedia(line);
        }
    }
    if (written < 0) {
        QLIB_ERR_SET(written == -2 ? QLIB_ERR_LOCK_FAILED : QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    WakeDaemon();
    if (written == 0) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    return 0;
}

bool MediaRebuildQueued(const std::string &path)
{
    return Queued(KEST_INDEX_QUEUE, ("R:" + path).c_str(),
                  QLIB_FILE_MATCH_SUFFIX | QLIB_FILE_MATCH_NOCASE);
}

}  // namespace kest::shares::index
