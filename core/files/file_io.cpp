#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_handles.h"
#include "file_trust.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace kest::core {

int OpenNoFollow(const char *path, int flags, mode_t mode)
{
    return OpenNoFollowAt(AT_FDCWD, path, flags, mode);
}

int OpenNoFollowAt(int folder, const char *name, int flags, mode_t mode)
{
    return openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

FILE *FopenNoFollow(const char *path, const char *mode)
{
    bool plus = strchr(mode, '+') != nullptr;
    int flags = 0;
    switch (mode[0]) {
    case 'r':
        flags = plus ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    int fd = OpenNoFollow(path, flags, 0666);
    if (fd < 0) {
        return nullptr;
    }
    FILE *file = fdopen(fd, mode);
    if (file == nullptr) {
        int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

int OpenRegularNoFollow(const char *path, int flags, mode_t mode)
{
    UniqueFd fd(OpenNoFollow(path, flags | O_NONBLOCK, mode));
    struct stat st;
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0) {
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    if ((flags & O_NONBLOCK) == 0 &&
        fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0) {
        return -1;
    }
    return fd.Release();
}

int OpenOwned(const char *path, int flags)
{
    if (path == nullptr || (flags & O_CREAT) != 0) {
        errno = EINVAL;
        return -1;
    }
    // Non-blocking until it is known to be a plain file: a FIFO planted there
    // would hold the reader forever. Its folder is reached from "/" without
    // a link anyone but root laid: a folder of a user's on the way is passed
    // by descriptor, never by its name.
    const int how = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    UniqueFd fd;
    if (path[0] == '/') {
        Folder folder;
        std::string name;
        if (!OpenTreeParent(path, &folder, &name)) {
            return -1;
        }
        fd = UniqueFd(openat(folder.Fd(), name.c_str(), how));
    } else {
        fd = UniqueFd(open(path, how));
    }
    if (!fd.Valid()) {
        return -1;
    }
    // Written in place, a file with a second name could be any of root's
    // files, linked there before root made its own.
    struct stat st;
    if (fstat(fd.Get(), &st) != 0 || !TrustedFile(st) ||
        ((flags & O_ACCMODE) != O_RDONLY && st.st_nlink != 1)) {
        errno = EPERM;
        return -1;
    }
    // Emptied only once known to be our own.
    if (((flags & O_TRUNC) != 0 && ftruncate(fd.Get(), 0) != 0) ||
        ((flags & O_NONBLOCK) == 0 &&
         fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0)) {
        return -1;
    }
    return fd.Release();
}

bool ReadWholeFile(const char *path, std::string *text)
{
    text->clear();
    // Its folder reached as tree_path.h reaches one, and a link at the name
    // followed only where nobody but root could have laid it.
    Folder folder;
    std::string name;
    if (!OpenTreeParent(path, &folder, &name)) {
        return false;
    }
    const bool linksTrusted = HoldsTrustedLinks(folder);
    UniqueFd fd(
        openat(folder.Fd(), name.c_str(),
               O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (linksTrusted ? 0 : O_NOFOLLOW)));
    struct stat st;
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0) {
        return false;
    }
    // Never a FIFO or a device in a file's place.
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0) {
        return false;
    }
    if (st.st_size > 0) {
        text->reserve(static_cast<size_t>(st.st_size));
    }
    return ReadAll(fd.Get(), text);
}

}  // namespace kest::core
