#ifndef KEST_SHARES_NFS_LOCK_H
#define KEST_SHARES_NFS_LOCK_H

// The exports lock (bit 0x200 of the lock table), held exclusively for the
// scope of one read-modify-write of the exports files. Nested writers of one
// process share it.

#include "qlib_lock.h"

namespace kest::shares::nfs {

class ExportsLock {
public:
    ExportsLock() : held_(QLIBCFileLock(kBit | QLIB_LOCK_EXCLUSIVE, kSeconds) == 0) {}
    ~ExportsLock()
    {
        if (held_) {
            QLIBCFileUnlock(kBit);
        }
    }
    ExportsLock(const ExportsLock &) = delete;
    ExportsLock &operator=(const ExportsLock &) = delete;

    // False with 0x0400 when another process kept it for the whole time-out.
    bool Held() const { return held_; }

private:
    static constexpr unsigned kBit = 0x200;
    static constexpr int kSeconds = 5;
    bool held_;
};

}  // namespace kest::shares::nfs

#endif
