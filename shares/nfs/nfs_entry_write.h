#ifndef KEST_SHARES_NFS_ENTRY_WRITE_H
#define KEST_SHARES_NFS_ENTRY_WRITE_H

// The writer of exports lines: a path line is a newline and the path, each
// of its entries a tab, the client and the options in parentheses.

#include <cstdio>

#include "kest_nfs.h"

namespace kest::shares::nfs {

// Control characters, blanks, '"', '#' and '\' of the path as "\ooo".
bool WritePathLine(FILE *file, const char *path);
bool WriteEntry(FILE *file, const KEST_NFS_EXPORTENT &entry);

}  // namespace kest::shares::nfs

#endif
