#ifndef KEST_DISKS_EBOX_SEM_OP_H
#define KEST_DISKS_EBOX_SEM_OP_H

#include "kest_ebox.h"

namespace kest::disks::ebox {

// Takes (within KEST_EBOX_SEM_WAIT_SECONDS) or gives back the handle's
// semaphore, with undo, obtaining root's set first when the handle has none
// or its set is not root's own: 1 / 0.
int SemOp(KEST_EBOX_HANDLE *pHandle, bool take);

}  // namespace kest::disks::ebox

#endif
