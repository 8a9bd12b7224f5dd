#ifndef KEST_STORAGE_LVM_PV_REMOVE_ON_H
#define KEST_STORAGE_LVM_PV_REMOVE_ON_H

// The bounded passes of KESTLvmPvRemoveAllOnDisks over some disks only.

#include "qlib_szlist.h"

namespace kest::storage {

// Removes the physical volumes (with their groups) that lie on the disks of
// the list ("/dev/sda"), every disk when it is null, until a scan finds none:
// 0, or -1 when some remain after ten passes or the scan fails.
int PvRemoveAllOn(const QLIBSZLIST *pDisks);

}  // namespace kest::storage

#endif
