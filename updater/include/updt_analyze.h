#ifndef KEST_UPDATER_UPDT_ANALYZE_H
#define KEST_UPDATER_UPDT_ANALYZE_H

#include <stdint.h>

#include "qlib_defs.h"
#include "updt_version.h"

QLIB_BEGIN_DECLS

// 1 when the system partition holds extractSize KB and the working margin.
int UPDTCheckSysPartitionSize(int64_t extractSize);
// 1 for a legacy system partition that counts as larger than it is.
int UPDTIsSysPartitionResizable(uint64_t partition1Sectors);
// Checks the package in the work directory against the running system
// (and, in network install, the system on the disks): 0 or a result code.
// pPackage is filled whenever the package's version file could be read.
int UPDTAnalyze(int fNetInstall, UPDT_VERSION_INFO *pPackage);
// Mounts the disks' system partition at /tmpRoot and checks the package in
// szPackageDir against the system there: the same build may be installed
// again, and a disk without a readable system takes any package. 0 or a
// result code (5: not mounted). The caller unmounts /tmpRoot, also after a
// failure.
int UPDTCheckDiskSystem(const char *szPackageDir);

QLIB_END_DECLS

#endif
