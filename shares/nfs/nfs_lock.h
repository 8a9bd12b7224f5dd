#ifndef KEST_SHARES_NFS_LOCK_H
#define KEST_SHARES_NFS_LOCK_H

// The exports lock (QLIB_LOCK_EXPORTS), held exclusively for the scope of one
// read-modify-write of the exports files. Nested writers of one process
// share it.

#include "qlib_lock.h"

namespace kest::shares::nfs {

constexpr int kExportsLockSeconds = 5;

}  // namespace kest::shares::nfs

#endif
