/*
 * Ties a file lock to an object's lifetime, with held_ deciding whether the destructor still has
 * anything to release.
 */
#include "services_lock.h"

#include "qlib_err.h"

namespace kest::services {

LockHold::LockHold(unsigned bits, int op, int timeout)
    : bits_(bits), held_(QLIBCFileLock(bits | static_cast<unsigned>(op), timeout) == 0)
{
}

LockHold::~LockHold()
{
    if (held_) {
        // The unlock may set an error state of its own, so code, file and line are saved before it
        // and put back afterwards.
        int code = QLIBCErrGet();
        const char *file = QLIBCErrGetFile();
        int line = QLIBCErrGetLine();
        QLIBCFileUnlock(bits_);
        QLIBCErrSet(code, file, line);
    }
}

int LockHold::Release()
{
    // Cleared before the unlock, so the destructor does not unlock again even when this attempt
    // fails.
    held_ = false;
    return QLIBCFileUnlock(bits_);
}

}  // namespace kest::services
