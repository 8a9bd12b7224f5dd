#ifndef KEST_SERVICES_LOCK_H
#define KEST_SERVICES_LOCK_H

// The lock-table files the services functions take, held for a scope.

#include "qlib_lock.h"

namespace kest::services {

constexpr unsigned kLockSettings = 0x800;     // /etc/kestinfo.conf
constexpr unsigned kLockHost = 0x100;         // host name and interface files
constexpr unsigned kLockLunBkpTask = 0x4000000;

class LockHold {
public:
    // Takes the files with op (QLIB_LOCK_SHARED or QLIB_LOCK_EXCLUSIVE).
    LockHold(unsigned bits, int op, int timeout);
    // Releases what is still held, keeping the caller's error code.
    ~LockHold();
    LockHold(const LockHold &) = delete;
    LockHold &operator=(const LockHold &) = delete;

    bool Held() const { return held_; }
    // Releases now: 0, or -1 (0x0500).
    int Release();

private:
    unsigned bits_;
    bool held_;
};

}  // namespace kest::services

#endif
