#ifndef KEST_DISK_H
#define KEST_DISK_H

#include <stddef.h>
#include <stdint.h>

#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// Progress of the dd copying a disk ("sda" or "/dev/sda"), in MiB. 0, also
// when no dd runs for the disk (the outputs are then left alone); -1.
int KESTDiskDDProgressGet(const char *szDisk, uint64_t *pDoneMiB, uint64_t *pTotalMiB);

// Kills the dd copying a disk: 0 when it was killed or none runs, -1.
int KESTDiskDDKill(const char *szDisk);

// The device of the system partition ("/dev/md0" on models with RAID
// support, else "/dev/sda1") and of the first data volume ("/dev/md2",
// else "/dev/sda3"): 0, or -1.
int KESTDiskSysDevicePathGet(char *szDevPath, size_t cbDevPath);
int KESTDiskFirstDataDevicePathGet(char *szDevPath, size_t cbDevPath);

QLIB_END_DECLS

#endif
