// A share rename cut short, settled where smb.conf has the share: its folder,
// lower folder and key moved forward to the new name when smb.conf names it
// already, else back to the old one, each only where it is not yet.

#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "encryption/share_enc_keys.h"
#include "file-copy/file_copy_steps.h"
#include "err_keeper.h"
#include "file_sync.h"
#include "kest_ea_copy.h"
#include "kest_fs.h"
#include "kest_share_change.h"
#include "kest_share_enc.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "share-db/share_conf_regenerate.h"
#include "share-db/share_db_access.h"
#include "share_move_context.h"
#include "share_rename_record.h"
#include "share_set_steps.h"

namespace kest::shares {

namespace {

using Share = std::unique_ptr<KESTSHARE, decltype(&KESTShareFree)>;

constexpr int kSettleLockTimeout = 5;

// Where smb.conf has the share, and its record there.
struct Standing {
    bool forward = false;
    Share share = Share(nullptr, KESTShareFree);
};

bool StandsAt(KEST_SHARE_DB *db, const std::string &name, const std::string &path, Share *share)
{
    KESTSHARE *read = nullptr;
    // By its name as written: a rename may change only its case.
    if (KESTShareDBGet(db, name.c_str(), &read) == 0 && name == read->szName &&
        path == read->szPath) {
        share->reset(read);
        return true;
    }
    KESTShareFree(read);
    return false;
}

// False when smb.conf has the share under neither name at its path.
bool StandingOf(KEST_SHARE_DB *db, const RenameRecord &record, Standing *standing)
{
    if (StandsAt(db, record.newName, record.newPath, &standing->share)) {
        standing->forward = true;
        return true;
    }
    return StandsAt(db, record.oldName, record.oldPath, &standing->share);
}

std::string LowerOf(const std::string &path)
{
    return kest::base::PathUpToName(path) + "@" + kest::base::PathName(path) + "@";
}

bool IsFolder(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder of the share at `to`, unless it is there already or only an empty
// one is left at `from`; with `metadata`, the folder's metadata follows it.
// False when both hold data or the rename fails: nothing is put over data.
bool FolderTo(const std::string &from, const std::string &to, bool metadata)
{
    if (!IsFolder(from)) {
        return true;
    }
    if (ShareFolderOccupied(to.c_str())) {
        if (!ShareFolderOccupied(from.c_str())) {
            return true;
        }
        QLIB_LOG(LOG_ERR, "%s:%d [%s] and [%s] both hold data: left as they are", from.c_str(),
                 to.c_str());
        return false;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rename[%s]->[%s], errno=%m", from.c_str(), to.c_str());
        return false;
    }
    QLIB_LOG(LOG_WARNING, "%s:%d [%s] moved to [%s]", from.c_str(), to.c_str());
    if (metadata) {
        KESTEARename(from.c_str(), to.c_str(), -1, nullptr);
    }
    return true;
}

bool KeyStands(const std::string &name)
{
    struct stat st;
    return lstat(enc::KeyFileOf(name.c_str()).c_str(), &st) == 0;
}

// The share's key under `to`, the name smb.conf gives it, from `from`, the
// name it is left at. A key still at `from` goes once its renamed copy stands
// at `to`. Else, going back, a key at the old name is the share's (a rename
// touches it only after its copy took the new name, and then removes it);
// going forward, the smb.conf was written only after the key was renamed.
bool KeyTo(const std::string &from, const std::string &to, bool forward)
{
    for (const std::string *name : {&from, &to}) {
        unlink((enc::KeyFileOf(name->c_str()) + enc::kRewrapSuffix).c_str());
    }
    if (!KeyStands(from)) {
        return true;
    }
    if (enc::KeysHoldOnePassphrase(from.c_str(), to.c_str())) {
        const std::string left = enc::KeyFileOf(from.c_str());
        if (unlink(left.c_str()) != 0 || !kest::core::SyncFolderOf(left)) {
            QLIB_LOG(LOG_ERR, "%s:%d [%s] cannot be removed, errno=%m", left.c_str());
            return false;
        }
        return true;
    }
    if (!forward && KeyStands(to)) {
        return true;
    }
    KESTSHARE share = {};
    std::string name = from;
    share.szName = name.data();
    auto ctx = std::make_unique<KEST_SHARE_ENC_CTX>();
    memset(ctx.get(), 0, sizeof *ctx);
    snprintf(ctx->szShareName, sizeof ctx->szShareName, "%s", to.c_str());
    ctx->pShare = &share;
    if (KESTShareEncryptionAction(KEST_SHARE_ENC_RENAME, ctx.get()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rename encrypted key [%s] -> [%s].", from.c_str(),
                 to.c_str());
        return false;
    }
    return true;
}

// An unlocked share the rename locked is stored locked, as it is: unlocked
// in smb.conf with nothing mounted, it would never be mounted again.
bool LockedAsItIs(KEST_SHARE_DB *db, KESTSHARE *share)
{
    if ((share->flags & KEST_SHARE_ENC_MASK) != KEST_SHARE_ENC_DECRYPTED ||
        KESTFSHasMountPoint(share->szPath) == 1) {
        return true;
    }
    share->flags =
        (share->flags & ~static_cast<uint32_t>(KEST_SHARE_ENC_MASK)) | KEST_SHARE_ENC_LOCKED;
    return KESTShareDBSet(db, share->szName, share) == 0 &&
           share::DumpShareChange(db, {share->szName}) == 0;
}

// Where a moved share's data lies: its folder, or an encrypted share's lower
// folder beside it.
std::string DataOf(const RenameRecord &record, const std::string &path)
{
    return record.encrypted ? LowerOf(path) : path;
}

// Where a moved share's data is. Until its staged copy was about to be put in
// place the source is whole; then the copy is at the new path, whole, once
// it stands there and either holds data or its source is gone. With both
// whole, a move cut short goes on, one that failed goes back.
bool MoveArrived(const RenameRecord &record, bool afterCut)
{
    const std::string oldData = DataOf(record, record.oldPath);
    const std::string newData = DataOf(record, record.newPath);
    if (!record.placing || !IsFolder(newData)) {
        return false;
    }
    if (!IsFolder(oldData)) {
        return true;
    }
    return ShareFolderOccupied(newData.c_str()) &&
           (afterCut || !ShareFolderOccupied(oldData.c_str()));
}

// A moved share's data at its new place, as the move would have left it: the
// metadata and ACL that follow a staged copy, its source removed as far as it
// was carried, an encrypted share's key under its new name.
bool MoveForward(const RenameRecord &record)
{
    const std::string oldData = DataOf(record, record.oldPath);
    const std::string newData = DataOf(record, record.newPath);
    bool whole = true;
    if (!ShareMoveFollowPlaced(oldData.c_str(), newData.c_str())) {
        QLIB_LOG(LOG_ERR, "%s:%d the metadata of [%s] is left in its staging folder",
                 newData.c_str());
        whole = false;
    }
    if (IsFolder(oldData) && !copy::RemoveCarried(oldData, newData, nullptr)) {
        QLIB_LOG(LOG_ERR, "%s:%d [%s] is left where share [%s] was", oldData.c_str(),
                 record.newName.c_str());
    }
    if (record.encrypted && record.oldName != record.newName) {
        whole = KeyTo(record.oldName, record.newName, true) && whole;
    }
    return whole;
}

// A moved share's data back at its old place: the staged copy removed, an
// encrypted share's key under its old name.
bool MoveBack(const RenameRecord &record, bool afterCut)
{
    const std::string newData = DataOf(record, record.newPath);
    bool whole = true;
    if (record.placing && !afterCut) {
        // As the move that failed left it: a staged copy that could not be
        // put in place is kept.
    } else if (KESTShareMove(nullptr, newData.c_str(), KEST_SHARE_MOVE_CLEAN_TMP, nullptr) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d the staged copy of share [%s] is left", record.oldName.c_str());
    } else if (IsFolder(newData) && ShareFolderOccupied(newData.c_str())) {
        QLIB_LOG(LOG_ERR, "%s:%d the copy of share [%s] at [%s] is left as it is",
                 record.oldName.c_str(), newData.c_str());
    }
    if (record.encrypted && record.oldName != record.newName) {
        whole = KeyTo(record.newName, record.oldName, false) && whole;
    }
    return whole;
}

// A share moved to another volume, settled where its data is: smb.conf and
// the database name it there, with the forbidden bit it had or was given (an
// encrypted share the move locked, locked), and its data as the move would
// have left it there.
int SettleMove(KEST_SHARE_DB *db, const RenameRecord &record, const Standing &standing,
               bool afterCut)
{
    const bool forward = MoveArrived(record, afterCut);
    std::string name = forward ? record.newName : record.oldName;
    std::string path = forward ? record.newPath : record.oldPath;
    const std::string &stored = standing.forward ? record.newName : record.oldName;
    QLIB_LOG(LOG_WARNING, "%s:%d share [%s] moved to [%s] %s: settled as [%s] at [%s]",
             record.oldName.c_str(), record.newPath.c_str(), afterCut ? "was cut short" : "failed",
             name.c_str(), path.c_str());
    KESTSHARE settled = *standing.share;
    settled.szName = name.data();
    settled.szPath = path.data();
    settled.flags &= ~static_cast<uint32_t>(KEST_SHARE_FORBIDDEN);
    if (forward ? record.forbidden : record.wasForbidden) {
        settled.flags |= KEST_SHARE_FORBIDDEN;
    }
    if (record.encrypted && record.unlocked &&
        (settled.flags & KEST_SHARE_ENC_MASK) == KEST_SHARE_ENC_DECRYPTED &&
        KESTFSHasMountPoint(path.c_str()) != 1) {
        settled.flags =
            (settled.flags & ~static_cast<uint32_t>(KEST_SHARE_ENC_MASK)) | KEST_SHARE_ENC_LOCKED;
    }
    if (KESTShareDBSet(db, stored.c_str(), &settled) != 0 ||
        share::DumpShareChange(db, {name, stored}) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d share [%s] cannot be stored at [%s], kesterr=0x%04X", name.c_str(),
                 path.c_str(), QLIBCErrGet());
        return -1;
    }
    const bool whole = forward ? MoveForward(record) : MoveBack(record, afterCut);
    return whole && ClearRenameRecord() ? 0 : -1;
}

// afterCut: the rename's process is gone, with whatever it had not done; else
// it failed, and its own undo ran.
int Settle(KEST_SHARE_DB *db, const RenameRecord &record, bool afterCut)
{
    Standing standing;
    if (!StandingOf(db, record, &standing)) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d smb.conf has share [%s] neither at [%s] nor as [%s] at [%s]: "
                 "nothing is moved",
                 record.oldName.c_str(), record.oldPath.c_str(), record.newName.c_str(),
                 record.newPath.c_str());
        return ClearRenameRecord() ? 0 : -1;
    }
    if (record.moved) {
        return SettleMove(db, record, standing, afterCut);
    }
    const bool forward = standing.forward;
    const std::string &fromPath = forward ? record.oldPath : record.newPath;
    const std::string &toPath = forward ? record.newPath : record.oldPath;
    const std::string &fromName = forward ? record.oldName : record.newName;
    const std::string &toName = forward ? record.newName : record.oldName;
    QLIB_LOG(LOG_WARNING, "%s:%d share [%s] renamed to [%s] %s: settled as [%s] at [%s]",
             record.oldName.c_str(), record.newName.c_str(), afterCut ? "was cut short" : "failed",
             toName.c_str(), toPath.c_str());
    // A share renamed with its path kept moves only its key.
    const bool placed = fromPath != toPath;
    bool whole = true;
    if (record.encrypted) {
        whole = (!placed || FolderTo(LowerOf(fromPath), LowerOf(toPath), false)) && whole;
        whole = (fromName == toName || KeyTo(fromName, toName, forward)) && whole;
    }
    whole = (!placed || FolderTo(fromPath, toPath, true)) && whole;
    // Durable before the record goes, also what the change's own undo put
    // back: the lower folders lie beside the folders.
    for (const std::string *path : {&fromPath, &toPath}) {
        whole = kest::core::SyncFolderOf(*path) && whole;
    }
    if (record.encrypted && record.unlocked && !LockedAsItIs(db, standing.share.get())) {
        QLIB_LOG(LOG_ERR, "%s:%d share [%s] cannot be stored locked, kesterr=0x%04X",
                 toName.c_str(), QLIBCErrGet());
        whole = false;
    }
    return whole && ClearRenameRecord() ? 0 : -1;
}

}  // namespace

int SettleShareRename(KEST_SHARE_DB *db)
{
    kest::core::ErrKeeper keep;
    RenameRecord record;
    int read = ReadRenameRecord(&record);
    if (read <= 0) {
        return read;
    }
    if (db != nullptr) {
        return Settle(db, record, false);
    }
    // smb.conf is what the share is: the database may hold a record stored
    // before the cut that smb.conf never took.
    KEST_SHARE_DB *own = KESTShareDBRebuild() == 0 ? KESTShareDBOpenDefault() : nullptr;
    if (own == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d the share database cannot be built, kesterr=0x%04X",
                 QLIBCErrGet());
        return -1;
    }
    int rc = Settle(own, record, true);
    CloseShareDb(own);
    return rc;
}

void SettleRenameLocked()
{
    struct stat st;
    if (ShareChangeScope::Running() || lstat(KEST_SHARE_RENAME_RECORD, &st) != 0) {
        return;
    }
    kest::core::ErrKeeper keep;
    SettleShareRename(nullptr);
}

void SettleRenameCutShort()
{
    struct stat st;
    if (ShareChangeScope::Running() || lstat(KEST_SHARE_RENAME_RECORD, &st) != 0) {
        return;
    }
    kest::core::ErrKeeper keep;
    kest::core::LockHold lock(KEST_SHARE_LOCK_BIT, QLIB_LOCK_EXCLUSIVE, kSettleLockTimeout);
    if (!lock.Held()) {
        QLIB_LOG(LOG_ERR, "%s:%d a share rename cut short waits: smb.conf is locked");
        return;
    }
    SettleShareRename(nullptr);
}

}  // namespace kest::shares
