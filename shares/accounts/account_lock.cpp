#include "account_lock.h"

#include "qlib_err.h"
#include "qlib_lock.h"

namespace kest::shares {

namespace {

constexpr unsigned kPasswdLock = 0x10;
constexpr int kTimeoutSeconds = 5;

void *OpenUsers()
{
    return KESTUserDBOpenDefault();
}

void CloseUsers(void *db)
{
    KESTUserDBClose(static_cast<KEST_USER_DB *>(db));
}

void *OpenShares()
{
    return KESTShareDBOpenDefault();
}

void CloseShares(void *db)
{
    if (db != nullptr) {
        KESTShareDBClose(static_cast<KEST_SHARE_DB *>(db));
    }
}

}  // namespace

LockedDb::LockedDb(unsigned lockBit, Open open, Close close)
    : bit_(lockBit), close_(close), held_(QLIBCFileLock(lockBit | QLIB_LOCK_SHARED, kTimeoutSeconds) == 0)
{
    if (!held_) {
        QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
        return;
    }
    handle_ = open();
    if (handle_ == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
    }
}

LockedDb::~LockedDb()
{
    Release();
}

bool LockedDb::Release()
{
    close_(handle_);
    handle_ = nullptr;
    if (!held_) {
        return true;
    }
    held_ = false;
    if (QLIBCFileUnlock(bit_) != 0) {
        QLIB_ERR_SET(QLIB_ERR_UNLOCK_FAILED);
        return false;
    }
    return true;
}

LockedUserDb::LockedUserDb() : LockedDb(kPasswdLock, OpenUsers, CloseUsers) {}

LockedShareDb::LockedShareDb() : LockedDb(KEST_SHARE_LOCK_BIT, OpenShares, CloseShares) {}

}  // namespace kest::shares
