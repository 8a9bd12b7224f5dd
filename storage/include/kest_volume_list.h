#ifndef KEST_STORAGE_VOLUME_LIST_H
#define KEST_STORAGE_VOLUME_LIST_H

// The mounted internal volumes, listed from the spaces.

#include "kest_volume.h"
#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// ---- Mounted volumes ----
// pFirst is ignored: every caller passes null.

// The internal volumes, sorted by number; null when the spaces cannot be
// listed or a node cannot be made.
KESTVOLINFOLIST *KESTMountVolInfoEnum(KESTVOLINFOLIST *pFirst);
// Frees every node; null is allowed.
void KESTMountVolInfoFree(KESTVOLINFOLIST *pList);
// A copy (without its link) of the node of the mounted volume holding an
// absolute path: 0, or -1 (QLIB_ERR_BAD_PARAMETER, QLIB_ERR_OUT_OF_MEMORY, QLIB_ERR_NO_SUCH_ENTRY).
int KESTMountVolInfoGet(const char *szPath, KESTVOLINFOLIST *pNode);
// 1 when the volume holding the path is mounted writable, else 0.
int KESTVolumeIsWritable(const char *szPath);

// 1 with the disk's GUID (cbGuid bytes) and the partition number (0 for a
// whole disk) of the USB or eSATA volume holding the path; 0 when the path
// lies on no such volume; -1.
int KESTFSExtDevGUIDPartNumGet(const char *szPath, char *szGuid, int cbGuid, int *pPartNo);

QLIB_END_DECLS

#endif
