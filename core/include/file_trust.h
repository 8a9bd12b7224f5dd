#ifndef KEST_CORE_FILE_TRUST_H
#define KEST_CORE_FILE_TRUST_H

// Files that root keeps at a fixed name in a folder anyone may write (such as
// /tmp): whoever gets there first decides what the name is. Such a file is
// taken only when it is root's own; anything else is put aside, logged, and
// made anew from its source. In a sticky folder nobody else can rename or
// remove root's file, so a name found trusted stays so.

#include <sys/stat.h>
#include <sys/types.h>

namespace kest::core {

// A regular file of root (or of this process's user) with no second name,
// that neither its group nor others may write.
bool TrustedFile(const struct stat &st);

enum class Trust {
    kMissing,   // nothing at the name
    kTrusted,   // our own file
    kPutAside,  // something else was there: moved out of the way, logged
    kFailed,    // something else is there and could not be moved (errno)
};

// The verdict on the name, never following a link there; anything untrusted
// is put aside.
Trust TrustOrPutAside(const char *path);

// Moves whatever is at the name to a free name beside it
// ("<path>.untrusted.<n>") with a log line; a file that cannot be moved is
// removed. False with errno.
bool PutAside(const char *path);

// Opens a fixed name for writing (flags: O_WRONLY or O_RDWR, O_TRUNC or
// O_APPEND), never through a link. In a folder others may write: our own
// file as it is, anything else put aside and a new file of `mode` made
// exclusively in its place. Elsewhere (a device, a file of root's folders)
// what is there is opened, or a file of `mode` made. The descriptor
// (close-on-exec), or -1 with errno.
int OpenOwnedOrNew(const char *path, int flags, mode_t mode);

}  // namespace kest::core

#endif
