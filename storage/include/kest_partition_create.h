#ifndef KEST_STORAGE_PARTITION_CREATE_H
#define KEST_STORAGE_PARTITION_CREATE_H

// The system disks' layout version, read from their arrays, and the
// partitions made by it.

#include "kest_partition.h"
#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// The layout version of the system disks (7 when none is recognised): 0, or
// -1.
int KESTPartitionSysVersionGet(int *pVersion);
// The system or data partitions (KEST_PARTITION_CREATE_*) by the layout of
// the version (null: that of the system disks): 0 or -1.
int KESTPartitionCreate(const char *szDisk, int what, const int *pVersion);

QLIB_END_DECLS

#endif
