// Judging what stands at a fixed name in a folder others can write, through
// the descriptor that uses it.

#include "file_trust.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include "errno_keeper.h"
#include "file_io.h"
#include "path_parts.h"
#include "qlib_log.h"
#include "tree_path.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace kest::core {

bool OwnedByUs(const struct stat &st)
{
    return st.st_uid == 0 || st.st_uid == geteuid();
}

bool TrustedFile(const struct stat &st)
{
    return S_ISREG(st.st_mode) && OwnedByUs(st) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool InSharedFolder(const char *path)
{
    // A folder that is not there when looked at may be anyone's by the time
    // the name in it is used: it counts as theirs, as one reached through a
    // link that anyone but root laid does.
    Folder folder;
    if (path[0] == '/' ? !OpenTreeFolder(base::PathFolder(path), &folder)
                       : !folder.OpenRoot(base::PathFolder(path))) {
        return true;
    }
    const struct stat &st = folder.Stat();
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || !OwnedByUs(st);
}

int OpenSharedRead(const char *path)
{
    int fd = OpenOwned(path, O_RDONLY);
    if (fd < 0 && errno == ELOOP) {
        errno = EPERM;  // a link is something else in its place too
    }
    return fd;
}

int OpenSharedReadAt(int folderFd, const char *name)
{
    base::UniqueFd fd(
        openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (!fd.Valid()) {
        if (errno == ELOOP) {
            errno = EPERM;
        }
        return -1;
    }
    if (fstat(fd.Get(), &st) != 0 || !TrustedFile(st)) {
        errno = EPERM;
        return -1;
    }
    if (fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0) {
        return -1;
    }
    return fd.Release();
}

bool ReadShared(const char *path, std::string *text)
{
    text->clear();
    base::UniqueFd fd(OpenSharedRead(path));
    return fd.Valid() && ReadAll(fd.Get(), text);
}

FILE *FopenToRead(const char *path)
{
    if (!InSharedFolder(path)) {
        return fopen(path, "re");
    }
    base::UniqueFd fd(OpenSharedRead(path));
    FILE *in = fd.Valid() ? fdopen(fd.Get(), "r") : nullptr;
    if (in != nullptr) {
        fd.Release();
    }
    return in;
}

bool SharedMarker(const char *path)
{
    // One look, no open: what it is at this moment is the whole answer.
    struct stat st;
    return lstat(path, &st) == 0 && S_ISREG(st.st_mode) && OwnedByUs(st);
}

bool SetSharedMarker(const char *path, mode_t mode)
{
    return SharedMarker(path) || ReplaceShared(path, "", mode);
}

bool ClearSharedMarker(const char *path)
{
    if (unlink(path) == 0 || errno == ENOENT) {
        return true;
    }
    // A folder laid there counts as no marker already.
    struct stat st;
    return lstat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

namespace {

// Whether what the name in the folder holds is a socket of ours: looked at
// once, never followed.
bool OwnSocketAt(int folderFd, const std::string &name, const char *path)
{
    struct stat st;
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    if (S_ISSOCK(st.st_mode) && OwnedByUs(st)) {
        return true;
    }
    QLIB_LOG(LOG_ERR, "%s:%d [%s] is not root's own socket (owner %u, mode %#o): not used", path,
             static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode));
    errno = EPERM;
    return false;
}

}  // namespace

int ConnectShared(const char *path, WaitBound &bound)
{
    const std::string name = base::PathName(path);
    base::UniqueFd folder(open(base::PathFolder(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid() || !OwnSocketAt(folder.Get(), name, path)) {
        return -1;
    }
    // The address goes through the folder judged: the socket found there.
    const std::string through = "/proc/self/fd/" + std::to_string(folder.Get()) + "/" + name;
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (snprintf(address.sun_path, sizeof address.sun_path, "%s", through.c_str()) >=
        static_cast<int>(sizeof address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    base::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.Valid()) {
        return -1;
    }
    if (connect(fd.Get(), reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS || !PollWithin(fd.Get(), POLLOUT, bound)) {
            return -1;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            return -1;
        }
        if (error != 0) {
            errno = error;
            return -1;
        }
    }
    // Whoever listens there hears what root says: only root's own peer may.
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    if (getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return -1;
    }
    if (peer.uid != 0 && peer.uid != geteuid()) {
        QLIB_LOG(LOG_ERR, "%s:%d [%s] is listened on by user %u, not root: not used", path,
                 static_cast<unsigned>(peer.uid));
        errno = EPERM;
        return -1;
    }
    return fd.Release();
}

int OpenPeerFolder(const char *path)
{
    return open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

namespace {

// Makes the template (ending in XXXXXX) a free name holding an empty folder
// or file, which rename can then replace with what is moved there.
bool MakeEmptyOfKind(std::string *name, bool folder)
{
    if (folder) {
        return mkdtemp(&(*name)[0]) != nullptr;
    }
    int fd = mkostemp(&(*name)[0], O_CLOEXEC);
    return fd >= 0 && close(fd) == 0;
}

}  // namespace

bool PutAside(const char *path)
{
    struct stat st;
    if (lstat(path, &st) != 0) {
        return errno == ENOENT;
    }
    // The aside name is made first: nobody can have laid anything there.
    std::string aside = std::string(path) + ".untrusted.XXXXXX";
    bool folder = S_ISDIR(st.st_mode);
    if (!MakeEmptyOfKind(&aside, folder)) {
        base::ErrnoKeeper keep;
        QLIB_LOG(LOG_ERR, "%s:%d [%s] cannot be put aside, errno=%m", path);
        return false;
    }
    if (rename(path, aside.c_str()) != 0) {
        int error = errno;
        if (folder) {
            rmdir(aside.c_str());
        } else {
            unlink(aside.c_str());
        }
        if (error == ENOENT) {
            return true;  // gone meanwhile
        }
        QLIB_LOG(LOG_ERR, "%s:%d [%s] cannot be put aside, errno=%d", path, error);
        errno = error;
        return false;
    }
    QLIB_LOG(LOG_ERR, "%s:%d [%s] is not root's own file (owner %u, mode %04o): put aside as [%s]",
             path, static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777),
             aside.c_str());
    return true;
}

int OpenOwnedOrNew(const char *path, int flags, mode_t mode)
{
    if (InSharedFolder(path)) {
        return OpenSharedWrite(path, flags, mode);
    }
    return OpenNoFollow(path, (flags & ~O_EXCL) | O_CREAT, mode);
}

}  // namespace kest::core
