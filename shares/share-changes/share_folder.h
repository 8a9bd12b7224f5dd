#ifndef KEST_SHARES_SHARE_FOLDER_H
#define KEST_SHARES_SHARE_FOLDER_H

// The folder helpers of share deletion and moves: a share folder removed
// with its metadata, and a staging folder made ready.

#include <sys/types.h>

#include "qlib_defs.h"

// Types of SHAREIRemoveDir: bit 0x1 keeps the folder.
#define KEST_SHARE_DIR_REMOVE 0
#define KEST_SHARE_DIR_KEEP 0x1

QLIB_BEGIN_DECLS

// Removes an existing folder below a volume ("/volume...") and everything
// in it, walked from its folder's descriptor (tree_walk.h: no link
// followed, not on the way there either), then its metadata. 1 (also when
// nothing was removed, the code set when the removal failed), or -1 for a
// null path or a negative type.
int SHAREIRemoveDir(const char *szPath, int type);
// Makes sure a folder exists: an existing one stays when blKeep is set and
// is otherwise removed (as SHAREIRemoveDir removes one) and made again with
// the mode. Anything but a folder at the name (a link too) is no folder. 0 or
// -1.
int ShareSetDestFolder(const char *szPath, int blKeep, mode_t mode);

QLIB_END_DECLS

#endif
