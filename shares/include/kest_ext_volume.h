#ifndef KEST_SHARES_EXT_VOLUME_H
#define KEST_SHARES_EXT_VOLUME_H

// The records of external (USB and eSATA) volumes, which name the share a
// disk holds, and the list of every mounted volume built from them.

#include "kest_extvol.h"
#include "kest_volume.h"
#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// ---- Volume records ----

// The record of a USB disk ("sdq"): 0 once the mount table was read, also
// when nothing of the disk is mounted; -1 (QLIB_ERR_BAD_PARAMETER, QLIB_ERR_OUT_OF_MEMORY,
// QLIB_ERR_OPEN_FAILED).
int KESTDiskUSBDevGetVolInfo(const char *szDisk, KEST_EXT_VOL_INFO *pInfo);
// The same for an eSATA disk; its share is the first eSATA share at or below
// the mount point.
int KESTSATAGetVolInfo(const char *szDisk, KEST_EXT_VOL_INFO *pInfo);

// ---- The partition report ----

// Every mounted partition of a USB (blUsb 1) or eSATA (0) disk: 0 once the
// mount table was read; -1 (QLIB_ERR_BAD_PARAMETER, QLIB_ERR_OUT_OF_MEMORY, QLIB_ERR_OPEN_FAILED).
int KESTVolumePartsInfoGetByDev(const char *szDisk, KEST_VOL_PARTS_INFO *pReport, int blUsb);

// ---- Mounted volumes ----
// pFirst is ignored: every caller passes null.

// The volumes of the classes in the mask (0 means 1; bit 1 or 2 lists both
// internal classes): eSATA, then USB, then internal volumes; null when none.
KESTVOLINFOLIST *KESTMountVolAllEnum(KESTVOLINFOLIST *pFirst, int classMask);

QLIB_END_DECLS

#endif
