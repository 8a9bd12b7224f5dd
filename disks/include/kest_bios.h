#ifndef KEST_DISKS_BIOS_H
#define KEST_DISKS_BIOS_H

// The appliance's hardware BIOS device. Its driver answers ioctls for the
// expansion units, the power schedule, the deep-standby mode and hardware
// events; callers issue them with PlatBiosIoctl (plat_bios.h), which also
// reaches the device's simulation.

#include "qlib_defs.h"

#define KEST_BIOS_DEVICE "/dev/kestbios"

QLIB_BEGIN_DECLS

// Opens the BIOS device read-write: the descriptor, which the caller closes,
// or -1 with errno from the open. Sets no error state and logs nothing.
int KESTBiosOpen(void);

// 1 when the hardware supports expansion units, else 0; every failure reads
// as 0. A positive answer is kept for the rest of the process.
int KESTEBoxIsSupported(void);

QLIB_END_DECLS

#endif
