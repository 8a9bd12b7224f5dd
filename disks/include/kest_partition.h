#ifndef KEST_PARTITION_H
#define KEST_PARTITION_H

#include <stdint.h>

#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// Geometry of partition iPartNo of a disk ("hda" or "/dev/hda") as the
// appliance's partitioning tool lists it: the size in 512-byte sectors, with
// the start sector and the type id written only then; all ones when the
// partition does not exist or the arguments are bad.
uint64_t RCPartitionConfigs(int iPartNo, const char *szDisk, uint64_t *pStart,
                            uint32_t *pTypeId);

QLIB_END_DECLS

#endif
