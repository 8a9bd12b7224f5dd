#include <cerrno>
#include <csignal>
#include <fcntl.h>

#include "file_stamp.h"

namespace kest::core {

FileWriters WritersOf(int fd)
{
    // A writer that opens the file while the lease is held breaks it, and the
    // kernel tells the holder by a signal: one that is ignored unless a
    // program asks for it, never the default SIGIO, which would end ours.
    if (fcntl(fd, F_SETSIG, SIGURG) != 0) {
        return FileWriters::kUnknown;
    }
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return FileWriters::kNone;
    }
    return errno == EAGAIN ? FileWriters::kSome : FileWriters::kUnknown;
}

}  // namespace kest::core
