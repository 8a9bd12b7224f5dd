/*
 * Hands the generic set code a table of callbacks that allocate a handle, give it the place of its
 * one database and fill that from smb.conf. The rest serves the calls on single shares: names
 * become keys here, and walks run over the cursor kept in the handle.
 */
#include "share_db_access.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "accounts/account_build.h"
#include "accounts/account_sources.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_unicode.h"
#include "share_db_view.h"

namespace kest::shares {

namespace {

// Readers that may not write the live database open it read-only.
const DbFile kShareFile[] = {{"", 0, 0644}};
const size_t kRenameOrder[] = {0};
const DbSource kSources[] = {{KEST_SMB_CONF, 0}};

void *Alloc()
{
    // Zeroed, so pDb is null until a database is opened into it; Build relies on that.
    void *handle = calloc(1, sizeof(KEST_SHARE_DB));
    if (handle == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
    }
    return handle;
}

// The index goes unused because the set has one file.
QLIBBDB **Slot(void *handle, size_t)
{
    return &static_cast<KEST_SHARE_DB *>(handle)->pDb;
}

int Build(void *handle)
{
    auto *db = static_cast<KEST_SHARE_DB *>(handle);
    if (db->pDb == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    // Read once, whole: the database records what it was built from.
    SourceSnapshots sources({KEST_SMB_CONF});
    FILE *conf = OpenSource(KEST_SMB_CONF);
    if (conf == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    // The sync time is stored only after the sections went in, so a failed build does not pass for
    // a current one.
    int rc = BuildShareSections(conf, db);
    fclose(conf);
    return rc == 0 ? StoreSourceSync(db->pDb, KEST_SMB_CONF) : -1;
}

const DbSet kShareSet = {
    KEST_SHARE_DB_PATH,
    KEST_SHARE_DB_TMP_BASE,
    kShareFile,
    1,
    kRenameOrder,
    kSources,
    1,
    false,
    "%s:%d share db is still not ready after rebuild",
    true,
    "%s:%d KESTShareDBRebuild failed, kesterr=0x%04X",
    nullptr,
    Alloc,
    Slot,
    ShareViewFree,
    Build,
    KEST_SHARE_LOCK_BIT,
    ShareViewOpening,
    ShareViewClosing,
};

}  // namespace

const DbSet &ShareDbSet()
{
    return kShareSet;
}

int ShareKey(const char *name, std::string &key)
{
    char upper[KEST_SHARE_KEY_SIZE];
    int length = QLIBCUnicodeUTF8StrUpper(name, upper, sizeof upper);
    // A length equal to the buffer size is refused too, as the NUL would not fit. Only this case
    // sets an error here; a negative length keeps the one already set.
    if (length < 0 || length >= static_cast<int>(sizeof upper)) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCUnicodeUTF8StrUpper [%s] failed.", name);
        if (length >= 0) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        }
        return -1;
    }
    key.assign(upper, static_cast<size_t>(length));
    return 0;
}

// The cursor belongs to the handle, so visit must not move it, for instance by a second walk on
// the same handle.
int WalkShares(KEST_SHARE_DB *db, KESTSHARE **ppShare,
               const std::function<bool(const KESTSHARE &)> &visit)
{
    if (QLIBCBdbCursorSetType(db->pDb, QLIB_BDB_CURSOR_FIRST) != 0) {
        return -1;
    }
    for (;;) {
        if (KESTShareDBCursorGet(db, ppShare) != 0) {
            return QLIBCErrGet() == QLIB_ERR_DB_END ? 0 : -1;
        }
        // Set before visit runs: the next read then advances, and KESTShareDBCursorGet, which
        // refreshes on FIRST, keeps its pages during the walk.
        if (QLIBCBdbCursorSetType(db->pDb, QLIB_BDB_CURSOR_NEXT) != 0) {
            return -1;
        }
        if (!visit(**ppShare)) {
            return 0;
        }
    }
}

void CloseShareDb(KEST_SHARE_DB *db)
{
    CloseSet(kShareSet, db);
}

}  // namespace kest::shares
