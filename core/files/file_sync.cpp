#include "file_sync.h"

#include <cerrno>
#include <fcntl.h>

#include "path_parts.h"
#include "plat_sync.h"

namespace kest::core {

bool SyncDescriptor(int fd)
{
    return PlatFsync(fd) == 0;
}

namespace {

// Never through a link, never waiting on a FIFO laid at the name.
int OpenToSync(const std::string &path)
{
    return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

}  // namespace

bool SyncFile(const std::string &path)
{
    base::UniqueFd fd(OpenToSync(path));
    return fd.Valid() && SyncDescriptor(fd.Get());
}

bool SyncFolderOf(const std::string &path)
{
    // The folder the name went into, also where a link leads to it; only a
    // folder is opened, never a device or FIFO in its place.
    base::UniqueFd fd(open(base::PathFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.Valid() && SyncDescriptor(fd.Get());
}

bool SyncFileSystemOf(const std::string &path)
{
    return FileSystemHold(path).Sync();
}

FileSystemHold::FileSystemHold(const std::string &path)
{
    std::string held = path;
    for (;;) {
        // A link there would have the sync go to whatever file system it
        // points into: the hold fails instead, and so does the sync.
        fd_.Reset(OpenToSync(held));
        if (fd_.Valid() || errno != ENOENT || held.find('/') == std::string::npos || held == "/") {
            return;
        }
        held = base::PathFolder(held);
    }
}

bool FileSystemHold::Sync() const
{
    if (!fd_.Valid()) {
        errno = EBADF;
        return false;
    }
    return PlatSyncfs(fd_.Get()) == 0;
}

}  // namespace kest::core
