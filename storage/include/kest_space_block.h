#ifndef KEST_STORAGE_SPACE_BLOCK_H
#define KEST_STORAGE_SPACE_BLOCK_H

// Producing and retiring the superblocks of a space's member disks: filling
// a block for a space, rewriting a space's blocks after a change of its
// arrays or disks, and blanking the blocks of disks that leave it.

#include "kest_space.h"
#include "qlib_defs.h"
#include "qlib_szlist.h"

// Modes of KESTSpaceBlockInit.
#define SPACE_BLOCK_FROM_SPACE 0   // the space as it stands
#define SPACE_BLOCK_FROM_BUILD 1   // a space being built
#define SPACE_BLOCK_NEW_RAIDS 2    // replace the RAID uuids
#define SPACE_BLOCK_FROM_DEVICE 3  // from an md device or a volume group
#define SPACE_BLOCK_DEFAULT 4      // the default volume

// Zeroed by the caller, then the fields of its mode filled.
typedef struct _SPACE_BLOCK_SPEC {
    int mode;
    const SPACE_INFO *pSpace;   // mode 0
    const char *szAddRaidPath;  // mode 0, optional: an array joining the space
    int spaceType;              // mode 1
    char szReference[KEST_BLOCK_REFERENCE_SIZE + 1];
    char szReuseId[KEST_BLOCK_REUSE_ID_SIZE + 1];
    char szDescription[KEST_BLOCK_DESCRIPTION_SIZE + 1];
    int cacheMode;
    char szCacheUUID[KEST_BLOCK_CACHE_UUID_SIZE + 1];
    int lvm;  // modes 1 and 3
    char szVgPath[KEST_BLOCK_VG_PATH_SIZE + 1];
    char szVgUUID[KEST_BLOCK_VG_UUID_SIZE + 1];
    int pvCount;
    const QLIBSZLIST *pRaidUUIDs;  // modes 2 and 3
    const QLIBSZLIST *pRaidPaths;  // mode 1
    const QLIBSZLIST *pDisks;      // modes 1, 2 and 3
    const char *szDevPath;         // mode 3: /dev/mdN or /dev/vgN
} SPACE_BLOCK_SPEC;

typedef struct _SPACE_BLOCK_UPDATE {
    const SPACE_INFO *pSpace;
    const char *szAddRaidPath;  // optional
    const char *szOldRaidUUID;  // optional: replaced by the new one
    const char *szNewRaidUUID;
    const QLIBSZLIST *pAddDisks;  // optional
} SPACE_BLOCK_UPDATE;

QLIB_BEGIN_DECLS

// Fills the block by the record's mode: 0 or -1.
int KESTSpaceBlockInit(const SPACE_BLOCK_SPEC *pSpec, KEST_BLOCK *pBlock);
// Rebuilds the space's block and writes it to the added disks, then to the
// members: 0 or -1 (nothing written when the block cannot be made).
int KESTSpaceBlockUpdate(const SPACE_BLOCK_UPDATE *pUpdate);
// Blanks the block of every member disk of the space: 0 or -1.
int KESTSpaceBlockRemove(const SPACE_INFO *pSpace);
// Blanks the block of every disk of the list: 0 or -1.
int KESTSpaceDiskBlockRemove(const QLIBSZLIST *pDisks);
// The next unused "reuse_N" into the buffer: 0 or -1.
int KESTSpaceReuseIdNew(char *szBuf, int cbBuf);

QLIB_END_DECLS

#endif
