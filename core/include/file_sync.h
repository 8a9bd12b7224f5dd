#ifndef KEST_CORE_FILE_SYNC_H
#define KEST_CORE_FILE_SYNC_H

// Making written data durable before anything that depends on it: a source
// removed after its copy, an old file replaced, success reported. Every sync
// goes through the platform's calls, which tests can make fail. Each returns
// true, or false with errno.

#include <string>

#include "unique_fd.h"

namespace kest::core {

// fsync of an open descriptor.
bool SyncDescriptor(int fd);
// fsync of a file or folder by path (never through a link, never waiting on
// a FIFO).
bool SyncFile(const std::string &path);
// fsync of the folder that holds the path (also reached through a link): its
// entries' names made durable.
bool SyncFolderOf(const std::string &path);
// syncfs of the file system that holds the path.
bool SyncFileSystemOf(const std::string &path);

// A file system held open from before the writes it is to make durable: a
// sync on a descriptor opened before them also reports a writeback of any
// of them that already failed. Open it on the target's folder; a path that is
// not there yet is held by the nearest folder above it that is. A link at
// the path is not followed: the hold is then not valid.
class FileSystemHold {
public:
    explicit FileSystemHold(const std::string &path);
    bool Valid() const { return fd_.Valid(); }
    // syncfs; false (EBADF) when the hold could not be opened.
    bool Sync() const;

private:
    base::UniqueFd fd_;
};

}  // namespace kest::core

#endif
