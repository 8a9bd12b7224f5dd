/*
 * Describes the user databases to the shared set code in one constant table of files, sources,
 * messages and callbacks. The callbacks cast the untyped handle back to KEST_USER_DB. Unlike the
 * group set, this one also supplies TakeChecked and GiveBack, which pass handles from
 * TakeCheckedUserDb and to KeepUserDb.
 */
#include "user_db_set.h"

#include <cerrno>
#include <cstdlib>

#include "account_files.h"
#include "account_lock.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "qlib_log.h"

namespace kest::shares {

namespace {

// The order in which the files are opened, checked and made live.
enum : size_t { kName, kMisc, kShadow, kSmb, kUid, kAppPrivilege, kFiles };

// The password files are root's alone; the rest any user may read.
const DbFile kUserFiles[kFiles] = {
    {".name.3827", 0, 0644}, {".misc.3827", 0, 0644}, {".shadow.3827", 0, 0600},
    {".smb.3827", 0, 0600},  {".uid.3827", 1, 0644},  {".appprivilege.3827", 0, 0644},
};
// Here the order is the same as that of the enum, but it is a list of its own and needs an entry
// for a new file.
const size_t kRenameOrder[kFiles] = {kName, kMisc, kShadow, kSmb, kUid, kAppPrivilege};
// passwd is listed once, with the name database, although the uid database is built from it too.
const DbSource kSources[] = {
    {kPasswdFile, kName},
    {kUserConfFile, kMisc},
    {kShadowFile, kShadow},
    {kAppPrivilegeFile, kAppPrivilege},
};

void *Alloc()
{
    // Zeroed memory makes the database pointers start out null, which KESTUserDBGet relies on to
    // tell that the shadow or settings database is not open.
    void *handle = calloc(1, sizeof(KEST_USER_DB));
    if (handle == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d errno=%d/%m, malloc failed", errno);
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
    }
    return handle;
}

// Returns the address of the pointer, so that the caller can set it as well as read it. The
// default case stands for kAppPrivilege, so a new file needs a case of its own.
QLIBBDB **Slot(void *handle, size_t file)
{
    auto *db = static_cast<KEST_USER_DB *>(handle);
    switch (file) {
    case kName:
        return &db->pName;
    case kMisc:
        return &db->pMisc;
    case kShadow:
        return &db->pShadow;
    case kSmb:
        return &db->pSmb;
    case kUid:
        return &db->pUid;
    default:
        return &db->pAppPrivilege;
    }
}

int Build(void *handle)
{
    return KESTUserDBBuild(static_cast<KEST_USER_DB *>(handle));
}

void *TakeChecked()
{
    return TakeCheckedUserDb();
}

void GiveBack(void *handle)
{
    KeepUserDb(static_cast<KEST_USER_DB *>(handle));
}

// The values are matched to DbSet's members by position. The null entries and the 0 before
// TakeChecked hold the places where the group set names its link to the user set, and must stay
// for the last two to land right.
const DbSet kUserSet = {
    KEST_USER_DB_BASE,
    KEST_USER_DB_TMP_BASE,
    kUserFiles,
    kFiles,
    kRenameOrder,
    kSources,
    sizeof kSources / sizeof kSources[0],
    true,
    "%s:%d user db is still not ready after rebuild",
    false,
    "%s:%d KESTUserDBRebuild failed, kesterr=0x%04X",
    "%s:%d KESTUserDBOpenFile() Error, QLIBError=(0x%04X)",
    Alloc,
    Slot,
    free,
    Build,
    QLIB_LOCK_PW,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    0,
    nullptr,
    TakeChecked,
    GiveBack,
};

}  // namespace

const DbSet &UserDbSet()
{
    return kUserSet;
}

}  // namespace kest::shares
