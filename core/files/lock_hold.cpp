/*
 * Ties a lock to an object's lifetime, with an early release that reports failure.
 */
#include "err_keeper.h"
#include "qlib_err.h"
#include "qlib_lock.h"

namespace kest::core {

LockHold::LockHold(unsigned bits, int op, int timeout)
    : bits_(bits), held_(QLIBCFileLock(bits | static_cast<unsigned>(op), timeout) == 0)
{
}

LockHold::~LockHold()
{
    if (held_) {
        ErrKeeper keep;
        QLIBCFileUnlock(bits_);
    }
}

int LockHold::Release()
{
    if (!held_) {
        return 0;
    }
    // Cleared before unlocking, so the destructor never drops a second reference.
    held_ = false;
    return QLIBCFileUnlock(bits_);
}

}  // namespace kest::core
