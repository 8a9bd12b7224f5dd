// Where a changed share's data goes: kept, renamed in place, or staged on
// another volume and put in place, with the record that settles a cut.

#include <cstring>
#include <string>

#include "err_keeper.h"
#include "file_sync.h"
#include "kest_ea_copy.h"
#include "kest_share.h"
#include "kest_share_change.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "share_folder.h"
#include "share_set_change.h"
#include "share_set_steps.h"

namespace kest::shares::share_set {

// The record of the rename in place, before its first change: a cut
// anywhere until smb.conf names the share anew is settled by it.
bool Change::NoteRename(bool unlocked)
{
    RenameRecord record;
    record.oldName = previous_->szName;
    record.oldPath = previous_->szPath;
    record.newName = share_->szName;
    record.newPath = share_->szPath;
    record.encrypted = Encrypted(*original_);
    record.unlocked = unlocked;
    if (!WriteRenameRecord(record)) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return false;
    }
    noted_ = true;
    return true;
}

// The record of a move to another volume, before the share is
// forbidden or locked: a cut from here until smb.conf names it anew is
// settled where its data is (an encrypted share's, its lower folder).
bool Change::NoteMove(bool unlocked)
{
    move_.oldName = previous_->szName;
    move_.oldPath = previous_->szPath;
    move_.newName = share_->szName;
    move_.newPath = share_->szPath;
    move_.moved = true;
    move_.encrypted = Encrypted(*original_);
    move_.unlocked = unlocked;
    move_.wasForbidden = (original_->flags & KEST_SHARE_FORBIDDEN) != 0;
    move_.forbidden = (share_->flags & KEST_SHARE_FORBIDDEN) != 0;
    if (!WriteRenameRecord(move_)) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return false;
    }
    noted_ = true;
    return true;
}

// Once the change is done or undone: the record goes, or, after a
// failure, settles what the undo left where smb.conf has the share.
void Change::Unnote(bool done)
{
    if (!noted_) {
        return;
    }
    kest::core::ErrKeeper keep;
    noted_ = false;
    if (done ? !ClearRenameRecord() : SettleShareRename(db_) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d the rename of share [%s] is settled by the next change",
                 previous_->szName);
    }
}

// The folders renamed in place (the lower folders lie beside them) on
// their medium before smb.conf names the new one: else a power cut could
// take a rename back after the record of it went.
bool Change::PlacesDurable() const
{
    for (const char *path : {previous_->szPath, share_->szPath}) {
        if (!kest::core::SyncFolderOf(path)) {
            QLIB_LOG(LOG_ERR, "%s:%d the folder of [%s] cannot be synced, errno=%m", path);
            return false;
        }
    }
    return true;
}

int Change::PlaceData()
{
    KESTSHARE &r = *previous_;
    int step = mode_ == Mode::kEncrypt ? KEST_SHARE_MOVE_INTO_ENC : KEST_SHARE_MOVE_TO_TMP;
    bool changes = mode_ == Mode::kDecrypt || oldPath_ != share_->szPath;
    if (!changes) {
        undo_.Commit();
        // Renamed with its path kept, an encrypted share's key still
        // follows its name: a cut is settled by the record.
        return !Encrypted(*original_) || strcmp(r.szName, share_->szName) == 0 || NoteRename(false)
                   ? 0
                   : -1;
    }
    if (hasMount_) {
        QLIB_ERR_SET(QLIB_ERR_NOT_ON_VOLUME);
        return -1;
    }
    if (ShareWriteBioCheckAndSet(share_->szPath) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to Check and Set write bio of share[%s]", share_->szName);
    }
    std::string oldVolume = ShareVolumeOf(oldPath_.c_str());
    std::string newVolume = ShareVolumeOf(share_->szPath);
    if (oldVolume.empty() || newVolume.empty()) {
        QLIB_LOG(LOG_ERR, "%s:%d Illegal path old:[%s], new:[%s]", oldPath_.c_str(),
                 share_->szPath);
        return -1;
    }
    volumeChanged_ = oldVolume != newVolume;
    const bool relock = mode_ == Mode::kPlain &&
                        (original_->flags & KEST_SHARE_ENC_MASK) == KEST_SHARE_ENC_DECRYPTED;
    if (!volumeChanged_ && step != KEST_SHARE_MOVE_INTO_ENC && mode_ != Mode::kDecrypt) {
        placement_ = Placement::kInPlace;
        if (ShareFolderOccupied(share_->szPath)) {
            QLIB_LOG(LOG_ERR, "%s:%d [%s] exists and is not empty", share_->szPath);
            QLIB_ERR_SET(QLIB_ERR_DESTINATION_EXISTS);
            return -1;
        }
        return NoteRename(relock) && (!relock || Relock() == 0) ? 0 : -1;
    }
    // An encrypted share's data is its lower folder, which follows it
    // after the store; its mount point is never copied as plain data.
    const bool lowerMoves = Encrypted(*original_) && mode_ != Mode::kDecrypt;
    if (lowerMoves && !NoteMove(relock)) {
        return -1;
    }
    if (relock && Relock() != 0) {
        return -1;
    }
    placement_ = Placement::kCross;
    if (lowerMoves) {
        return 0;
    }
    if (step != KEST_SHARE_MOVE_INTO_ENC) {
        if (mode_ != Mode::kDecrypt && ShareFolderOccupied(share_->szPath)) {
            QLIB_LOG(LOG_ERR, "%s:%d [%s] exists and is not empty", share_->szPath);
            QLIB_ERR_SET(QLIB_ERR_DESTINATION_EXISTS);
            return -1;
        }
        if ((mode_ == Mode::kPlain && !NoteMove(false)) || ShareForbid(db_, &r, oldName_) != 0) {
            return -1;
        }
        RecordUndo(oldName_);
    }
    if (ShareMoveStep(&dataMove_, oldPath_.c_str(), share_->szPath, step, option_) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to Copy share's data: step=0x%X, oldpath=%s, newpath=%s",
                 static_cast<unsigned>(step), oldPath_.c_str(), share_->szPath);
        return -1;
    }
    if (step == KEST_SHARE_MOVE_INTO_ENC) {
        undo_.Commit();
    } else {
        staged_ = true;
        stagedUndo_ = undo_.Push([this] {
            ShareMoveStep(&dataMove_, nullptr, share_->szPath, KEST_SHARE_MOVE_CLEAN_TMP, nullptr);
        });
    }
    return 0;
}

int Change::FinalPlacement()
{
    KESTSHARE &r = *previous_;
    if (placement_ == Placement::kCross && staged_) {
        // From here the data may be in its new place.
        if (move_.moved) {
            move_.placing = true;
            if (!WriteRenameRecord(move_)) {
                noted_ = false;
                QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
                return -1;
            }
        }
        if (ShareMoveStep(&dataMove_, oldPath_.c_str(), share_->szPath, KEST_SHARE_MOVE_FROM_TMP,
                          nullptr) != 0) {
            QLIB_LOG(LOG_ERR,
                     "%s:%d Failed to Move tmp data to new share: old path: %s, new path: %s",
                     oldPath_.c_str(), share_->szPath);
            // The staged copy stays: the data did not arrive.
            staged_ = false;
            undo_.Drop(stagedUndo_);
            return -1;
        }
        staged_ = false;
        if (!keptLower_.empty()) {
            SHAREIRemoveDir(keptLower_.c_str(), 0);
            keptLower_.clear();
            keptKey_.Forget();
        }
    } else if (placement_ == Placement::kInPlace) {
        // A locked share's mount point may be gone: its data is the lower
        // folder, renamed already.
        bool nothing = Encrypted(*original_) && !IsDir(r.szPath);
        if (!nothing) {
            if (QLIBCFileRename(r.szPath, share_->szPath) != 0) {
                QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
                return -1;
            }
            KESTEARename(r.szPath, share_->szPath, -1, nullptr);
            // Until smb.conf names it there.
            undo_.Push([this] {
                if (QLIBCFileRename(share_->szPath, previous_->szPath) == 0) {
                    KESTEARename(share_->szPath, previous_->szPath, -1, nullptr);
                } else {
                    QLIB_LOG(LOG_ERR, "%s:%d Failed to rename[%s]->[%s], errno=%m", share_->szPath,
                             previous_->szPath);
                }
            });
        }
        return 0;
    }
    undo_.Commit();
    return 0;
}

}  // namespace kest::shares::share_set
