#ifndef KEST_DISKS_EBOX_SEM_OP_H
#define KEST_DISKS_EBOX_SEM_OP_H

#include "kest_ebox.h"

namespace kest::disks::ebox {

// One operation of delta on the handle's semaphore, with undo, obtaining the
// semaphore first when the handle has none yet: 1 / 0.
int SemOp(KEST_EBOX_HANDLE *pHandle, short delta);

}  // namespace kest::disks::ebox

#endif
