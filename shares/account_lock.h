#ifndef KEST_SHARES_ACCOUNT_LOCK_H
#define KEST_SHARES_ACCOUNT_LOCK_H

// The live user databases as lookups read them: under the account files'
// lock (lock_pw) held shared; writers of the account files take it
// exclusively.

#include "kest_user.h"

namespace kest::shares {

class LockedUserDb {
public:
    // Takes the lock and opens the live set: Db() is null on failure, with
    // 0x0400 (lock not obtained) or 0x0900 (no databases).
    LockedUserDb();
    ~LockedUserDb();
    LockedUserDb(const LockedUserDb &) = delete;
    LockedUserDb &operator=(const LockedUserDb &) = delete;

    KEST_USER_DB *Db() const { return db_; }
    // Closes the databases and gives the lock back: false with 0x0500 when
    // the release failed.
    bool Close();

private:
    bool held_;
    KEST_USER_DB *db_ = nullptr;
};

}  // namespace kest::shares

#endif
