#include "account_lock.h"

#include "qlib_err.h"
#include "qlib_lock.h"

namespace kest::shares {

namespace {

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
    : close_(close), lock_(lockBit, QLIB_LOCK_SHARED, kTimeoutSeconds)
{
    if (!lock_.Held()) {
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
    if (lock_.Release() != 0) {
        QLIB_ERR_SET(QLIB_ERR_UNLOCK_FAILED);
        return false;
    }
    return true;
}

LockedUserDb::LockedUserDb() : LockedDb(QLIB_LOCK_PW, OpenUsers, CloseUsers) {}

LockedShareDb::LockedShareDb() : LockedDb(KEST_SHARE_LOCK_BIT, OpenShares, CloseShares) {}

}  // namespace kest::shares
