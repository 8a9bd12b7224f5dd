// Putting root's own files and folders at fixed names in a folder others can
// write, without ever leaving the name free.

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "errno_keeper.h"
#include "file_io.h"
#include "file_replace.h"
#include "file_sync.h"
#include "file_trust.h"
#include "qlib_log.h"
#include "unique_fd.h"

namespace kest::core {

namespace {

// Each round is lost only to someone laying a name there again in between.
constexpr int kInstallRounds = 16;

bool Exchange(const std::string &from, const std::string &to)
{
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0;
}

bool RenameNoReplace(const std::string &from, const std::string &to)
{
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// What an exchange took out of the name now stands at `aside`: our own old
// file goes, anything else stays there for whoever wants to look at it.
void SettleAside(const std::string &aside, const std::string &path)
{
    struct stat st;
    if (lstat(aside.c_str(), &st) != 0) {
        return;
    }
    if (S_ISREG(st.st_mode) && OwnedByUs(st)) {
        unlink(aside.c_str());
        return;
    }
    QLIB_LOG(LOG_ERR, "%s:%d [%s] is not root's own file (owner %u, mode %04o): put aside as [%s]",
             path.c_str(), static_cast<unsigned>(st.st_uid),
             static_cast<unsigned>(st.st_mode & 07777), aside.c_str());
}

}  // namespace

bool InstallShared(const std::string &temp, const std::string &path)
{
    for (int round = 0; round < kInstallRounds; ++round) {
        if (Exchange(temp, path)) {
            SettleAside(temp, path);
            return true;
        }
        if (errno == ENOENT) {
            if (RenameNoReplace(temp, path)) {
                return true;
            }
            if (errno == EEXIST) {
                continue;  // laid there meanwhile: exchanged out next round
            }
        } else if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the exchange: rename replaces anything
            // but a folder in one step.
            if (rename(temp.c_str(), path.c_str()) == 0) {
                return true;
            }
        }
        break;
    }
    base::ErrnoKeeper keep;
    QLIB_LOG(LOG_ERR, "%s:%d [%s] cannot take the place of what stands at [%s], errno=%m",
             temp.c_str(), path.c_str());
    return false;
}

bool ReplaceShared(const char *path, std::string_view content, mode_t mode)
{
    ReplaceOptions options;
    options.mode = mode;
    return ReplaceFile(path, content, options) == ReplaceStep::kDone;
}

int MakeSharedScratch(const std::string &prefix, std::string *path, mode_t mode)
{
    std::string name = prefix + "XXXXXX";
    base::UniqueFd fd(mkostemp(&name[0], O_CLOEXEC));
    if (!fd.Valid()) {
        return -1;
    }
    if (fchmod(fd.Get(), mode) != 0) {
        base::ErrnoKeeper keep;
        unlink(name.c_str());
        return -1;
    }
    *path = name;
    return fd.Release();
}

namespace {

// A fresh file of `mode` beside the name (its name in *temp), to take the
// name's place: its descriptor, or -1 with errno and a log line.
int FreshBeside(const char *path, std::string *temp, mode_t mode)
{
    int fd = MakeSharedScratch(std::string(path) + ".", temp, mode);
    if (fd < 0) {
        base::ErrnoKeeper keep;
        QLIB_LOG(LOG_ERR, "%s:%d [%s] cannot be made anew, errno=%m", path);
    }
    return fd;
}

// What stood at the name, opened without waiting on it (a FIFO), made to
// wait again for use: the descriptor released, or -1.
int Blocking(base::UniqueFd *fd)
{
    if (fcntl(fd->Get(), F_SETFL, fcntl(fd->Get(), F_GETFL) & ~O_NONBLOCK) != 0) {
        return -1;
    }
    return fd->Release();
}

}  // namespace

int OpenSharedWrite(const char *path, int flags, mode_t mode, bool ownFifo, bool *made)
{
    if (made != nullptr) {
        *made = false;
    }
    const int access = flags & O_ACCMODE;
    base::UniqueFd fd(
        open(path, access | (flags & O_APPEND) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (fd.Valid() && fstat(fd.Get(), &st) == 0) {
        bool fifo = ownFifo && S_ISFIFO(st.st_mode) && OwnedByUs(st);
        // One name only: a second one, laid before root made the file, could
        // be any file of root's, which writing in place would change.
        bool ours = TrustedFile(st) && st.st_nlink == 1;
        if (fifo || ours) {
            // Emptied only once known to be ours.
            if (ours && (flags & O_TRUNC) != 0 && ftruncate(fd.Get(), 0) != 0) {
                return -1;
            }
            return Blocking(&fd);
        }
    }
    fd.Reset();
    std::string temp;
    base::UniqueFd fresh(FreshBeside(path, &temp, mode));
    if (!fresh.Valid()) {
        return -1;
    }
    if (((flags & O_APPEND) != 0 &&
         fcntl(fresh.Get(), F_SETFL, fcntl(fresh.Get(), F_GETFL) | O_APPEND) != 0) ||
        !InstallShared(temp, path)) {
        base::ErrnoKeeper keep;
        unlink(temp.c_str());
        return -1;
    }
    if (made != nullptr) {
        *made = true;
    }
    return fresh.Release();
}

namespace {

// Root's own regular file: what a lock file of root's processes is.
bool RootsLockFile(const struct stat &st)
{
    return S_ISREG(st.st_mode) && OwnedByUs(st);
}

enum class Placing { kPlaced, kAgain, kFailed };

// Puts the fresh lock file at `temp` in the name's place: where the name was
// free, only while it still is; else exchanged for what stands there, which
// goes back when it is a lock file of root's laid after the look (its maker
// may hold it).
Placing PlaceLockFile(const std::string &temp, const std::string &path, bool missing)
{
    if (missing) {
        if (RenameNoReplace(temp, path)) {
            return Placing::kPlaced;
        }
        return errno == EEXIST ? Placing::kAgain : Placing::kFailed;
    }
    if (!Exchange(temp, path)) {
        if (errno == ENOENT) {
            return Placing::kAgain;  // gone meanwhile
        }
        // A file system without the exchange: rename replaces anything but
        // a folder in one step.
        bool replaced =
            (errno == EINVAL || errno == ENOSYS) && rename(temp.c_str(), path.c_str()) == 0;
        return replaced ? Placing::kPlaced : Placing::kFailed;
    }
    struct stat out;
    if (lstat(temp.c_str(), &out) == 0 && RootsLockFile(out)) {
        if (Exchange(temp, path)) {
            return Placing::kAgain;
        }
        QLIB_LOG(LOG_ERR, "%s:%d root's lock file [%s] cannot go back from [%s], errno=%m",
                 path.c_str(), temp.c_str());
        return Placing::kPlaced;
    }
    SettleAside(temp, path);
    return Placing::kPlaced;
}

}  // namespace

int OpenSharedLock(const char *path, mode_t mode)
{
    for (int round = 0; round < kInstallRounds; ++round) {
        base::UniqueFd fd(open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat st;
        if (fd.Valid() && fstat(fd.Get(), &st) == 0 && RootsLockFile(st)) {
            return Blocking(&fd);
        }
        const bool missing = !fd.Valid() && errno == ENOENT;
        fd.Reset();
        std::string temp;
        base::UniqueFd fresh(FreshBeside(path, &temp, mode));
        if (!fresh.Valid()) {
            return -1;
        }
        switch (PlaceLockFile(temp, path, missing)) {
        case Placing::kPlaced:
            return fresh.Release();
        case Placing::kAgain:
            unlink(temp.c_str());
            continue;  // laid or taken away meanwhile: judged again
        case Placing::kFailed: {
            base::ErrnoKeeper keep;
            unlink(temp.c_str());
            QLIB_LOG(LOG_ERR, "%s:%d [%s] cannot take the place of what stands at [%s], errno=%m",
                     temp.c_str(), path);
            return -1;
        }
        }
    }
    errno = EAGAIN;
    QLIB_LOG(LOG_ERR, "%s:%d [%s] keeps changing: no lock file taken", path);
    return -1;
}

int OpenSharedFolder(const char *path, mode_t mode)
{
    base::UniqueFd fd(open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (fd.Valid() && fstat(fd.Get(), &st) == 0 && S_ISDIR(st.st_mode) && OwnedByUs(st) &&
        (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        if ((st.st_mode & 07777) != mode && fchmod(fd.Get(), mode) != 0) {
            return -1;
        }
        return fd.Release();
    }
    fd.Reset();
    // Made private, given its mode through its descriptor (whatever the
    // umask), then put in place.
    std::string temp = std::string(path) + ".XXXXXX";
    if (mkdtemp(&temp[0]) == nullptr) {
        base::ErrnoKeeper keep;
        QLIB_LOG(LOG_ERR, "%s:%d [%s] cannot be made anew, errno=%m", path);
        return -1;
    }
    base::UniqueFd made(open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!made.Valid() || fchmod(made.Get(), mode) != 0 || !InstallShared(temp, path)) {
        base::ErrnoKeeper keep;
        rmdir(temp.c_str());
        return -1;
    }
    return made.Release();
}

}  // namespace kest::core
