#include "account_lock.h"

#include <unistd.h>

#include "account_db_set.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "user_db_set.h"

namespace kest::shares {

namespace {

constexpr int kTimeoutSeconds = 5;

// The live user set stays open between the lookups of a process: opening
// its six files costs far more than a lookup. Each lookup checks it as any
// held handle is checked (replaced by another process, a source newer),
// which reopens or rebuilds it. A child after fork leaves its parent's alone:
// the two would share the files' offsets. A set opened as another user is
// not served: it may hold the password files this caller may not read.
struct KeptUserDb {
    KEST_USER_DB *db = nullptr;
    pid_t pid = 0;
    uid_t euid = 0;
    // Its files, as they were when it was last kept; and the handle served
    // now when it is that one, found unchanged by its check.
    HeldFile files[kMaxSetFiles];
    const void *servedUnchanged = nullptr;
};
KeptUserDb keptUsers;

void *OpenUsers()
{
    const pid_t pid = getpid();
    KEST_USER_DB *db = keptUsers.pid == pid && keptUsers.euid == geteuid() ? keptUsers.db : nullptr;
    if (keptUsers.db != nullptr && keptUsers.pid == pid && db == nullptr) {
        KESTUserDBClose(keptUsers.db);
    }
    keptUsers.db = nullptr;
    keptUsers.servedUnchanged = nullptr;
    if (db != nullptr) {
        // A set reopened after another process replaced it is checked
        // against its sources in turn, as a fresh open checks it.
        void *handle = db;
        int checked = CheckAndRebuildSet(UserDbSet(), &handle, keptUsers.files);
        keptUsers.servedUnchanged = checked == 0 ? handle : nullptr;
        if (checked == 1) {
            checked = CheckAndRebuildSet(UserDbSet(), &handle);
        }
        db = static_cast<KEST_USER_DB *>(handle);
        if (checked == 0) {
            return db;
        }
        KESTUserDBClose(db);
    }
    return KESTUserDBOpenDefault();
}

void CloseUsers(void *db)
{
    if (db == nullptr) {
        return;
    }
    const pid_t pid = getpid();
    if (keptUsers.db != nullptr && keptUsers.pid == pid) {
        KESTUserDBClose(keptUsers.db);
    }
    keptUsers.db = static_cast<KEST_USER_DB *>(db);
    keptUsers.pid = pid;
    keptUsers.euid = geteuid();
    if (db != keptUsers.servedUnchanged) {
        HeldFilesOf(UserDbSet(), db, keptUsers.files);
    }
    keptUsers.servedUnchanged = nullptr;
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

KEST_USER_DB *TakeCheckedUserDb()
{
    return static_cast<KEST_USER_DB *>(OpenUsers());
}

void KeepUserDb(KEST_USER_DB *db)
{
    CloseUsers(db);
}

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
