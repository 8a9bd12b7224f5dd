#ifndef KEST_CORE_FILE_LOCK_TABLE_H
#define KEST_CORE_FILE_LOCK_TABLE_H

// The lock table shared by the lock, unlock and directory-check sources.

#include "qlib_lock.h"

namespace kest::core {

// The rows in table order, ended by a row whose bit is 0: this process's
// own, never the rows a parent held when it forked this one.
QLIBFILELOCK *FileLockTable();

// Unlocks a held row and closes its file; the row is free afterwards.
// -1 when the unlock (QLIB_ERR_UNLOCK_FAILED set) or the close failed.
int FileLockRelease(QLIBFILELOCK &row);

}  // namespace kest::core

#endif
