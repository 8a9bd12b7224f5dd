#ifndef KEST_DISKS_DISK_UNIT_INTERIM_H
#define KEST_DISKS_DISK_UNIT_INTERIM_H

// Until the expansion-unit code is built: no unit holds any disk.

#include "qlib_defs.h"

QLIB_BEGIN_DECLS
int KESTEBoxUnitNameGetByDisk(const char *szDisk, char *szBuf, int cbBuf);
int KESTEBoxIsSupported(void);
QLIB_END_DECLS

#endif
