#ifndef KEST_CORE_FILE_IO_H
#define KEST_CORE_FILE_IO_H

// Opening, reading and writing whole files and descriptors, the way every
// subsystem does it: close-on-exec, EINTR retried, short transfers finished.

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "full_io.h"

namespace kest::core {

// open() that never follows a link at the path's last name (ELOOP) and
// never leaks the descriptor into a program started later.
int OpenNoFollow(const char *path, int flags, mode_t mode = 0644);
// The same for a name in the folder held by its descriptor.
int OpenNoFollowAt(int folder, const char *name, int flags, mode_t mode = 0644);
// The same as a FILE of fopen's mode ("r", "w", "a", with "+" or "b").
FILE *FopenNoFollow(const char *path, const char *mode);
// OpenNoFollow of a regular file only, never waiting on a FIFO or a device
// in its place (O_NONBLOCK stays only when asked): with O_CREAT and O_EXCL
// or O_TRUNC, the flags a copy's destination is opened with. -1 with errno:
// EISDIR for a folder, EINVAL for anything else that is not a regular file.
int OpenRegularNoFollow(const char *path, int flags, mode_t mode = 0644);

// A fixed name in a folder anyone may write (such as /tmp): opened (never
// created) only when it is a trusted file (file_trust.h: root's or this
// process's user's, written by no one else, and with one name when it is
// opened for writing); never through a link, never waiting on a FIFO, and
// O_TRUNC empties it only after that check. -1 with errno: ENOENT missing,
// ELOOP a link, EPERM anything else in its place.
int OpenOwned(const char *path, int flags);

// Whole reads and writes of a descriptor are base's (full_io.h).
using base::ReadAll;
using base::WriteAll;

// The whole regular file at the absolute path into *text (replacing it): its
// folder reached as tree_path.h's OpenTreeFolder reaches one, and a link at
// its name followed only in a folder nobody but root may write (ELOOP
// elsewhere). False with errno.
bool ReadWholeFile(const char *path, std::string *text);

}  // namespace kest::core

#endif
