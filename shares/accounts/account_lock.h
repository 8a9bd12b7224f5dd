#ifndef KEST_SHARES_ACCOUNT_LOCK_H
#define KEST_SHARES_ACCOUNT_LOCK_H

// A live database as lookups read it: under the lock of its source files
// held shared (writers of those files take it exclusively) for the time the
// database is open.

#include "kest_share.h"
#include "kest_user.h"
#include "qlib_lock.h"

namespace kest::shares {

class LockedDb {
public:
    using Open = void *(*)();
    using Close = void (*)(void *);

    // Takes the lock (the bit of the lock table) and opens the database:
    // Handle() is null on failure, with QLIB_ERR_LOCK_FAILED (lock not
    // obtained) or QLIB_ERR_OPEN_FAILED (no database).
    LockedDb(unsigned lockBit, Open open, Close close);
    ~LockedDb();
    LockedDb(const LockedDb &) = delete;
    LockedDb &operator=(const LockedDb &) = delete;

    void *Handle() const { return handle_; }
    // Closes the database and gives the lock back: false with
    // QLIB_ERR_UNLOCK_FAILED when the release failed.
    bool Release();

private:
    Close close_;
    kest::core::LockHold lock_;
    void *handle_ = nullptr;
};

// The live user databases under lock_pw.
class LockedUserDb : public LockedDb {
public:
    LockedUserDb();
    KEST_USER_DB *Db() const { return static_cast<KEST_USER_DB *>(Handle()); }
    bool Close() { return Release(); }
};

// The live share database under lock_smb.
class LockedShareDb : public LockedDb {
public:
    LockedShareDb();
    KEST_SHARE_DB *Db() const { return static_cast<KEST_SHARE_DB *>(Handle()); }
    bool Close() { return Release(); }
};

// The live user set this process keeps between lookups, checked as a fresh
// open checks it (null, with the code, when it cannot be had), and given back
// to be kept; without the lock. For the sets whose builds and checks read it.
KEST_USER_DB *TakeCheckedUserDb();
void KeepUserDb(KEST_USER_DB *db);

}  // namespace kest::shares

#endif
