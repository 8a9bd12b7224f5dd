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
        int code = QLIBCErrGet();
        const char *file = QLIBCErrGetFile();
        int line = QLIBCErrGetLine();
        QLIBCFileUnlock(bits_);
        QLIBCErrSet(code, file, line);
    }
}

int LockHold::Release()
{
    if (!held_) {
        return 0;
    }
    held_ = false;
    return QLIBCFileUnlock(bits_);
}

}  // namespace kest::core
