#ifndef KEST_STORAGE_SPACE_DISK_DATA_ARRAY_H
#define KEST_STORAGE_SPACE_DISK_DATA_ARRAY_H

// Whether a disk carries a live member of a data array, which disk
// preparation must never write over.

#include "qlib_szlist.h"

namespace kest::storage {

// 1 when a partition of the disk is a member of a running array other than
// the system arrays md0 and md1, 0 when none is, -1 when the arrays cannot
// be read.
int DiskInDataArray(const char *disk);

// True when no disk of the list carries such a member; else false, the
// first disk that does (QLIB_ERR_ACTION_NOT_ALLOWED) or cannot be told (the
// reader's error) logged.
bool NoDiskInDataArray(const QLIBSZLIST *disks);

}  // namespace kest::storage

#endif
