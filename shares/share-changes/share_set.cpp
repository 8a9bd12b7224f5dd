// KESTShareSet: a share created, or changed with its data, its record, smb.conf and every
// setting that names it following; a change that fails part-way is undone.

#include <cstring>
#include <memory>
#include <string>

#include "err_keeper.h"
#include "file-copy/acl_tool.h"
#include "kest_share.h"
#include "kest_share_change.h"
#include "kest_share_index.h"
#include "path_name.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "qlib_unicode.h"
#include "share-db/share_conf_regenerate.h"
#include "share-db/share_db_access.h"
#include "share_change_notices.h"
#include "share_rename_record.h"
#include "share_set_change.h"
#include "share_set_steps.h"

namespace {

using namespace kest::shares;
using namespace kest::shares::share_set;

// Passed to QLIBCFileLock by SetUnderLock. When the lock is not had in that time, the change ends
// with QLIB_ERR_LOCK_FAILED before the database is opened.
constexpr int kLockTimeout = 5;

// The index preparation before a change, and its undoing after a failure.
struct IndexPrep {
    // Set by Prepare for Undo to read. At most one of the two flags is set, and neither for a new
    // share, so Undo can use `previous` unchecked once it finds one set.
    bool turnedOff = false;
    bool stopped = false;

    // Compares the index flag before and after. Turned on, it first needs space; turned off, the
    // index is dropped here; kept on an unlocked share, indexing is stopped until AfterSuccess or
    // Undo starts it again. The -1 returns lie in the turned-on case, where nothing has been
    // touched yet, so the caller needs no Undo for them.
    int Prepare(const KESTSHARE *previous, const KESTSHARE &share)
    {
        bool wants = share.flags & KEST_SHARE_FILEINDEX;
        bool was = previous != nullptr && (previous->flags & KEST_SHARE_FILEINDEX);
        if (wants && !was) {
            int enough = KESTFIndexIsSpaceEnough(share.szPath);
            if (enough < 0) {
                return -1;
            }
            if (enough == 0) {
                QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
                return -1;
            }
        }
        if (was && !wants) {
            KESTShareFIndexSet(2, previous->szName);
            turnedOff = true;
        } else if (was && !ShareIsLockedState(previous->flags)) {
            KESTFIndexNotify(previous->szName, KEST_FINDEX_STOP);
            stopped = true;
        }
        return 0;
    }

    void Undo(const KESTSHARE *previous) const
    {
        // The caller is to see why the change failed, not an error raised while the index is put
        // back.
        kest::core::ErrKeeper keep;
        if (turnedOff) {
            KESTShareFIndexSet(1, previous->szName);
        } else if (stopped) {
            KESTFIndexNotify(previous->szName, KEST_FINDEX_START);
        }
    }
};

// Under the smb.conf lock: the name checked against the database, the share
// created or changed, its smb.conf sections written, and its right map and
// time-machine name following it. 0 or -1.
int SetLocked(KEST_SHARE_DB *db, const char *oldName, KESTSHARE *share,
              const KEST_COPY_OPTION *option, bool *volumeChanged)
{
    std::string key;
    if (ShareKey(share->szName, key) != 0) {
        return -1;
    }
    // A name can pass ShareKey and still give an empty key, which is refused before it is looked
    // up.
    if (key.empty()) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    bool stored = KESTShareDBCheckExists(db, key.c_str(), static_cast<int>(key.size())) == 1;
    bool sameName = oldName != nullptr && QLIBCUnicodeUTF8StrCaseCmp(oldName, share->szName) == 0;
    // The new name must be stored exactly when it is the old one, case aside. Changing "docs" to
    // "Docs" gives sameName true and needs a stored record; creating "docs", or renaming "music"
    // to it, gives false and fails with QLIB_ERR_SHARE_DB_SET when "docs" is taken.
    if (sameName != stored) {
        QLIB_ERR_SET(sameName ? QLIB_ERR_SHARE_NOT_FOUND : QLIB_ERR_SHARE_DB_SET);
        return -1;
    }
    if (oldName != nullptr) {
        std::string oldKey;
        if (ShareKey(oldName, oldKey) != 0) {
            return -1;
        }
        // For a real rename the check above proved just that the new name is free; the share to be
        // renamed must exist too.
        if (KESTShareDBCheckExists(db, oldKey.c_str(), static_cast<int>(oldKey.size())) != 1) {
            QLIB_ERR_SET(QLIB_ERR_SHARE_NOT_FOUND);
            return -1;
        }
    }
    // The lookups may have left an error code. Change::Run puts in QLIB_ERR_OPERATION_FAILED when
    // it finds none set, so a stale code would hide that.
    QLIBCErrSetCode(QLIB_ERR_NONE);
    share->flags |= KESTShareNameFlagsGet(share->szName);
    if (oldName == nullptr) {
        if (Create(db, share) != 0 ||
            kest::shares::share::DumpShareChange(db, {share->szName}) != 0) {
            return -1;
        }
    } else {
        // Run unwinds its own steps when it fails, so nothing is undone here. `volumeChanged` is
        // written on success alone and otherwise keeps the caller's value.
        Change change(db, oldName, share, option);
        if (change.Run() != 0) {
            return -1;
        }
        *volumeChanged = change.VolumeChanged();
    }
    // The record and smb.conf are written by now, so failures from here on are logged and the
    // result stays 0.
    kest::core::ErrKeeper keep;
    if (oldName != nullptr) {
        if (KESTShareMapSet(oldName, share, nullptr) != 0) {
            QLIB_LOG(
                LOG_ERR,
                "%s:%d Failed to set share right map: old name: %s, new name: %s, errno=0x%04X",
                oldName, share->szName, QLIBCErrGet());
        }
        if (services::KESTAFPTimeMachineSet(oldName, share->szName) != 0) {
            QLIB_LOG(
                LOG_ERR,
                "%s:%d Failed to rename time machine share: old: %s, new name: %s, errno=0x%04X",
                oldName, share->szName, QLIBCErrGet());
        }
    } else if (KESTShareMapSet(share->szName, share, nullptr) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to set share right map: [%s], errno=0x%04X", share->szName,
                 QLIBCErrGet());
    }
    return 0;
}

int SetUnderLock(const char *oldName, KESTSHARE *share, const KEST_COPY_OPTION *option,
                 bool *volumeChanged)
{
    if (QLIBCFileLock(KEST_SHARE_LOCK_BIT | QLIB_LOCK_EXCLUSIVE, kLockTimeout) != 0) {
        QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
        return -1;
    }
    // Comes after the lock, which this variant does not take itself, and before the scope below,
    // since it returns at once while a change is running. It may rebuild the share database, so it
    // also precedes the open.
    SettleRenameLocked();
    // While this change runs, both settle functions return early, so the rename record it writes
    // for itself is not taken for one left by a rename cut short.
    ShareChangeScope running;
    int rc = -1;
    KEST_SHARE_DB *db = KESTShareDBOpenDefault();
    if (db == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
    } else {
        rc = SetLocked(db, oldName, share, option, volumeChanged);
        KESTShareDBClose(db);
    }
    bool unlocked;
    {
        // Keeps the error SetLocked left from being replaced by the unlock.
        kest::core::ErrKeeper keep;
        unlocked = QLIBCFileUnlock(KEST_SHARE_LOCK_BIT) == 0;
    }
    // A failed unlock makes the result -1 whatever SetLocked returned, and its error takes the
    // place of the kept one.
    if (!unlocked) {
        QLIB_ERR_SET(QLIB_ERR_UNLOCK_FAILED);
        return -1;
    }
    return rc;
}

// The index and ACL work after a successful change.
void AfterSuccess(const KESTSHARE *previous, const KESTSHARE &share, bool volumeChanged)
{
    kest::core::ErrKeeper keep;
    bool indexed = share.flags & KEST_SHARE_FILEINDEX;
    bool locked = ShareIsLockedState(share.flags);
    // A share indexed before just has its indexing started again; one newly indexed has it turned
    // on. A share now locked gets neither, and an index dropped by the change was already turned
    // off in Prepare.
    if (previous != nullptr && (previous->flags & KEST_SHARE_FILEINDEX)) {
        if (indexed && !locked) {
            KESTFIndexNotify(share.szName, KEST_FINDEX_START);
        }
    } else if (indexed && !locked) {
        KESTShareFIndexSet(1, share.szName);
    }
    // Runs when the flag is new to the share, so a later change that keeps it does not set the
    // default permissions again.
    if ((share.flags & KEST_SHARE_EDIT_ACL) &&
        (previous == nullptr || !(previous->flags & KEST_SHARE_EDIT_ACL))) {
        AclToolRun("-set-share-default-perm", share.szPath);
    }
    if (previous != nullptr && (share.flags & KEST_SHARE_MEDIAINDEX) && volumeChanged) {
        KESTIndexAdd(share.szPath, nullptr, KEST_INDEX_OP_ADD_DIR);
    }
}

}  // namespace

// A null `szOldName` creates the share; otherwise the stored share of that name becomes `pShare`.
// Checks and index preparation come first, then the PRE plugins, the change under the lock, the
// follow-up work and the POST plugins. `pShare` itself may be altered, as name flags are added to
// it. Returns 0 or -1.
int KESTShareSet(const char *szOldName, KESTSHARE *pShare, const KEST_COPY_OPTION *pOption)
{
    QLIB_ARG_CHECK(nullptr != pShare, 0, -1);
    // Before the previous share is read: until then the database may name
    // it as smb.conf does not.
    SettleRenameCutShort();
    if (BlQLIBIsShareName(pShare->szName) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad BlQLIBIsShareName with %s",
                 pShare->szName != nullptr ? pShare->szName : "");
        QLIB_ERR_SET(QLIB_ERR_BAD_SHARE_NAME);
        return -1;
    }
    // A record the database would refuse is refused before anything moves.
    if (!Share(KESTShareAlloc(pShare), KESTShareFree)) {
        return -1;
    }
    // The old name may name the share's key files.
    if (szOldName != nullptr &&
        !kest::core::CheckPathComponent(szOldName, kest::core::kPathComponentMax,
                                        QLIB_ERR_BAD_SHARE_NAME, KEST_CHECK_SITE)) {
        return -1;
    }
    // Stays null for a new share, which is how the later steps tell a creation from a change.
    Share previous = NoShare();
    if (szOldName != nullptr) {
        KESTSHARE *read = nullptr;
        if (KESTShareGet(szOldName, &read) != 0) {
            KESTShareFree(read);
            return -1;
        }
        // Read before the lock is taken, for the index, plugins and follow-up work;
        // Change::Prepare reads the record afresh under the lock.
        previous.reset(read);
        // The same path is asked about once: the volume's state is
        // gathered from every space.
        if (ShareVolumeIsWritable(pShare->szPath) != 1 ||
            (strcmp(previous->szPath, pShare->szPath) != 0 &&
             ShareVolumeIsWritable(previous->szPath) != 1)) {
            return -1;
        }
    }
    IndexPrep index;
    if (index.Prepare(previous.get(), *pShare) != 0) {
        return -1;
    }
    auto ctx = std::make_unique<SharePlugin>();
    *ctx = SharePlugin{};
    // The context borrows both shares. `previous` is declared earlier and so outlives it, through
    // the POST run.
    ctx->pPrevious = previous.get();
    ctx->pShare = pShare;
    if (QLIBPluginInit("share", "share_set", &ctx->plugin) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to do plugin init" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        ctx->plugin.fInit = 0;
        // Prepare may already have stopped or turned off the index, so from here on a failure has
        // to undo it.
        index.Undo(previous.get());
        return -1;
    }
    if (SharePluginExec(QLIB_PLUGIN_ACTION_PRE, ctx.get()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to execute share plugin (PRE)");
    }
    // A failing PRE plugin does not stop the change, and the code it may have left must not pass
    // for the change's own error.
    QLIBCErrSetCode(QLIB_ERR_NONE);
    bool volumeChanged = false;
    int rc = SetUnderLock(szOldName, pShare, pOption, &volumeChanged);
    if (rc == 0 && previous) {
        kest::core::ErrKeeper keep;
        if (KESTS2SWatchedShareUpdate(previous.get(), pShare) != 0) {
            QLIB_LOG(LOG_ERR,
                     "%s:%d Failed to update S2S watched share. remove share:[%s], add share:[%s]",
                     previous->szName, pShare->szName);
        }
    }
    if (rc == 0) {
        AfterSuccess(previous.get(), *pShare, volumeChanged);
    }
    // Set before the POST run, so that the plugins find the outcome in the context.
    ctx->result = rc == 0 ? 0 : -1;
    {
        kest::core::ErrKeeper keep;
        if (SharePluginExec(QLIB_PLUGIN_ACTION_POST, ctx.get()) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to execute share plugin (POST)");
        }
        if (QLIBPluginExit(&ctx->plugin) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to do plugin exit" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        }
    }
    if (rc != 0) {
        index.Undo(previous.get());
    }
    return rc;
}
