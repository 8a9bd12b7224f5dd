#ifndef KEST_STORAGE_SPACE_DELETE_H
#define KEST_STORAGE_SPACE_DELETE_H

// Deleting a storage space from the top down: the virtual layers over it,
// then a pool's logical volume with its metadata keys, or the volume group,
// arrays and superblocks of a space that owns its devices; then the space
// map is rebuilt. A step that fails ends the deletion; what was done stays.

#include "kest_space.h"
#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// Deletes the space of the device path: 0, also when no space has it; -1.
int KESTSpaceDelete(const char *szDevPath);
// Deletes the space of the record: 0 or -1.
int KESTSpaceDeleteByInfo(SPACE_INFO *pSpace);
// Removes a pool's logical volume ("/dev/vg1000", "/dev/vg1000/volume_1")
// and its metadata key under the group lock: 0, also when the removal
// failed (a manual clean-up then ran); -1 for a pool path other than
// "/dev/vg<number>", a volume name other than letters, digits and "_"
// (nothing run), or when the lock could not be taken.
int KESTSpacePoolLvDelete(const char *szPoolPath, const char *szDevPath);
// Forgets the SSD cache of a volume, LUN or SSD cache space: its pool
// metadata keys, or cache mode 3 and no cache uuid on its superblocks. 0
// (at once for other space types), or -1.
int KESTSpaceCacheInfoDelete(const SPACE_INFO *pSpace);

QLIB_END_DECLS

#endif
