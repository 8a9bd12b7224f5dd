#ifndef KEST_CORE_QLIB_OWNED_FILE_H
#define KEST_CORE_QLIB_OWNED_FILE_H

// Files that root reads at a fixed name in a folder anyone may write (such as
// /tmp): whoever got there first decides what the name is, so only what root
// itself left there is taken.

#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// Opens the file with the flags (no O_CREAT) when it is a regular file owned
// by root or this process's user that neither its group nor others may
// write (and, opened for writing, that no other name links to); never through a symbolic link,
// never waiting on a FIFO, and O_TRUNC empties it only after that check. The descriptor
// (close-on-exec), or -1 with errno: ENOENT missing, ELOOP a link, EPERM anything else in its
// place.
int QLIBCFileOpenOwned(const char *szPath, int flags);

QLIB_END_DECLS

#endif
