#ifndef KEST_UPDATER_UPDT_MOUNT_H
#define KEST_UPDATER_UPDT_MOUNT_H

#include "qlib_defs.h"

// Where the system partition is mounted to read or copy files on it.
#define UPDT_SCRATCH_ROOT "/tmpRoot"

QLIB_BEGIN_DECLS

// 0, also when device is mounted there already, or the failing command's status.
int UPDTMountRoot(const char *szDevice, const char *szPath);
// The exit status of the forced unmount.
int UPDTUmount(const char *szPath);

QLIB_END_DECLS

#endif
