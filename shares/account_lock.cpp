/*
 * Opens the default user databases under a shared lock and gives both up in reverse order. held_
 * records whether the lock is still owed, so an explicit Close followed by the destructor unlocks
 * once.
 */
#include "account_lock.h"

#include "qlib_err.h"
#include "qlib_lock.h"

namespace kest::shares {

namespace {

constexpr unsigned kPasswdLock = 0x10;
constexpr int kTimeoutSeconds = 5;

}  // namespace

LockedUserDb::LockedUserDb()
    : held_(QLIBCFileLock(kPasswdLock | QLIB_LOCK_SHARED, kTimeoutSeconds) == 0)
{
    if (!held_) {
        QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
        return;
    }
    db_ = KESTUserDBOpenDefault();
    // The lock stays held after a failed open, until Close or the destructor releases it.
    if (db_ == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
    }
}

LockedUserDb::~LockedUserDb()
{
    Close();
}

bool LockedUserDb::Close()
{
    // Closed before the unlock, so the databases are not open once a writer can take the lock.
    KESTUserDBClose(db_);
    db_ = nullptr;
    if (!held_) {
        return true;
    }
    held_ = false;
    if (QLIBCFileUnlock(kPasswdLock) != 0) {
        QLIB_ERR_SET(QLIB_ERR_UNLOCK_FAILED);
        return false;
    }
    return true;
}

}  // namespace kest::shares
