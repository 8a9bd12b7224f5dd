// A change of a stored share in its order: prepared (its mode, its checks,
// its data staged), its record stored and everything that names the share
// following it, its data placed, smb.conf written; undone when it fails.

#include <cstring>
#include <string>

#include "err_keeper.h"
#include "kest_fs.h"
#include "kest_nfs.h"
#include "kest_share.h"
#include "kest_share_change.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share-db/share_conf_regenerate.h"
#include "share_change_notices.h"
#include "share_set_change.h"

namespace kest::shares::share_set {

// The change with its smb.conf sections written: a share renamed in
// place goes back whole when they cannot be.
int Change::Run()
{
    int rc = Prepare();
    if (rc == 0) {
        rc = Store();
    }
    if (rc == 0 && placement_ == Placement::kInPlace && !PlacesDurable()) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        rc = -1;
    }
    bool unwritten = false;
    if (rc == 0) {
        rc = kest::shares::share::DumpShareChange(db_, {share_->szName, oldName_});
        unwritten = rc != 0;
    }
    if (rc != 0) {
        {
            kest::core::ErrKeeper keep;
            undo_.Unwind();
        }
        if (QLIBCErrGet() == QLIB_ERR_NONE) {
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        }
    }
    undo_.Commit();
    Unnote(rc == 0);
    if (unwritten && placement_ == Placement::kInPlace) {
        QLIB_LOG(LOG_ERR, "%s:%d smb.conf cannot be written: share [%s] stays at [%s]",
                 previous_->szName, previous_->szPath);
    }
    return rc;
}

// Everything before the new record is stored: the mode, the checks,
// the forbidden share, the data staged or copied.
int Change::Prepare()
{
    KESTSHARE *stored = nullptr;
    if (KESTShareDBGet(db_, oldName_, &stored) != 0) {
        KESTShareFree(stored);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get share naming %s", oldName_);
        return -1;
    }
    previous_.reset(stored);
    original_.reset(KESTShareAlloc(stored));
    if (!original_) {
        return -1;
    }
    KESTSHARE &r = *previous_;
    if (r.szPath[0] == '\0' || share_->szPath[0] == '\0') {
        QLIB_LOG(LOG_ERR, "%s:%d There is no path configuration in share %s",
                 r.szPath[0] == '\0' ? r.szName : share_->szName);
        QLIB_ERR_SET(QLIB_ERR_NO_SUCH_ENTRY);
        return -1;
    }
    int mounts = KESTFSHasMountPoint(r.szPath);
    if (mounts < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to check KESTFSHasMountPoint(%s)" QLIB_ERR_FMT, r.szPath,
                 QLIB_ERR_ARGS);
        mounts = 0;
    }
    hasMount_ = mounts == 1 && !Encrypted(r);
    oldPath_ = r.szPath;
    if (EncState(r) == KEST_SHARE_ENC_DECRYPTED && ShareNoStateBits(share_->flags)) {
        mode_ = Mode::kDecrypt;
    } else if (EncState(r) == 0 && EncState(*share_) == KEST_SHARE_ENC_DECRYPTED) {
        mode_ = Mode::kEncrypt;
        if (PrepareEncrypt() != 0) {
            return -1;
        }
    } else if (Encrypted(*share_)) {
        share_->cbEncKey = r.cbEncKey;
    }
    return PlaceData();
}

// The new record stored, and everything that refers to the share
// following it; the data last.
int Change::Store()
{
    if (KESTShareDBSet(db_, oldName_, share_) != 0) {
        return -1;
    }
    RecordUndo(share_->szName);
    KESTSHARE &r = *previous_;
    bool pathMoved = strcmp(r.szPath, share_->szPath) != 0;
    if (QLIBCConfIsSupported("supportNFS") == 1 && pathMoved) {
        if (KESTNFSRuleChangePath(KEST_NFS_EXPORTS, r.szPath, share_->szPath) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to change path from %s to %s", r.szPath,
                     share_->szPath);
        } else {
            undo_.Push([this] {
                KESTNFSRuleChangePath(KEST_NFS_EXPORTS, share_->szPath, previous_->szPath);
            });
        }
    }
    if (CopyDestinations() != 0 || FtpRoot() != 0) {
        return -1;
    }
    DefaultShare();
    if (services::KESTServiceShareUpdate(r.szName, share_->szName, share_->szPath) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to update service linke from %s to %s.", r.szName,
                 share_->szName);
    }
    if (EncFollowUp() != 0) {
        return -1;
    }
    return FinalPlacement();
}

// The undo steps of a failure whose data did not reach the new share:
// the previous record, smb.conf and the data as they were.
// The stored record back as it was, under the key it is stored by then;
// one step, whichever of the forbid, the relock and the store came first.
void Change::RecordUndo(const char *key)
{
    UndoList::Step undo = [this, key] {
        if (KESTShareDBSet(db_, key, original_.get()) != 0 ||
            kest::shares::share::DumpShareChange(db_, {key, oldName_, original_->szName}) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to restore share %s", original_->szName);
        }
    };
    if (recordUndo_ == UndoList::kNone) {
        recordUndo_ = undo_.Push(std::move(undo));
    } else {
        undo_.Replace(recordUndo_, std::move(undo));
    }
}

}  // namespace kest::shares::share_set
