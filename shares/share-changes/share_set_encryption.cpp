// A changed share's encryption: turned on or off, its lower folder moved
// with it, its key following its name, and the undoing of each.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "err_keeper.h"
#include "kest_ea_copy.h"
#include "kest_share.h"
#include "kest_share_change.h"
#include "kest_share_enc.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "share_folder.h"
#include "share_set_change.h"
#include "share_set_steps.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace kest::shares::share_set {

// An encryption action on a share with a context of its own.
int EncAction(int action, const char *name, KESTSHARE *share, int keyMode, std::string *lowerPath)
{
    auto ctx = std::make_unique<KEST_SHARE_ENC_CTX>();
    memset(ctx.get(), 0, sizeof *ctx);
    snprintf(ctx->szShareName, sizeof ctx->szShareName, "%s", name);
    ctx->keyLength = static_cast<uint16_t>(share != nullptr ? share->cbEncKey : 0);
    ctx->keyMode = keyMode;
    ctx->pShare = share;
    int rc = KESTShareEncryptionAction(action, ctx.get());
    if (rc == 0 && lowerPath != nullptr) {
        *lowerPath = ctx->szEncPath;
    }
    explicit_bzero(ctx->szPassphrase, sizeof ctx->szPassphrase);
    return rc;
}

// A share's folder renamed to a name beside it, from the folder that holds
// both, which may be another share's. False with errno.
bool RenameBeside(const std::string &path, const std::string &to)
{
    kest::core::Folder parent;
    std::string name;
    if (!kest::core::OpenTreeParent(path, &parent, &name)) {
        return false;
    }
    if (kest::base::PathFolder(to) != kest::base::PathFolder(path)) {
        errno = EXDEV;
        return false;
    }
    return parent.Rename(name.c_str(), parent, kest::base::PathName(to).c_str(), 0);
}

int Change::PrepareEncrypt()
{
    KESTSHARE &r = *previous_;
    if (ShareWriteBioCheckAndSet(share_->szPath) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to Check and Set write bio of share[%s]", share_->szName);
    }
    int walked = ShareNameLengthCheck(r.szPath);
    if (walked < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d nftw failed");
        QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
        return -1;
    }
    if (walked != 0) {
        QLIB_ERR_SET(QLIB_ERR_PATH_TOO_LONG);
        return -1;
    }
    if (hasMount_) {
        QLIB_ERR_SET(QLIB_ERR_NOT_ON_VOLUME);
        return -1;
    }
    SetEncState(&r, KEST_SHARE_ENC_LOCKED);
    if (ShareForbid(db_, &r, oldName_) != 0) {
        return -1;
    }
    RecordUndo(oldName_);
    std::string backup =
        std::string(r.szPath) + "_bkp" + std::to_string(static_cast<long long>(time(nullptr)));
    if (!RenameBeside(r.szPath, backup)) {
        int err = errno;
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rename[%s]->[%s], errno=%m", r.szPath, backup.c_str());
        QLIB_ERR_SET(err == EROFS ? QLIB_ERR_READ_ONLY : QLIB_ERR_RENAME_FAILED);
        return -1;
    }
    backup_ = backup;
    undo_.Push([this] { BackupUndo(); });
    if (KESTEARename(r.szPath, backup.c_str(), -1, nullptr) != 0) {
        return -1;
    }
    lowerExisted_ = LowerExists();
    SetEncState(share_, KEST_SHARE_ENC_LOCKED);
    if (EncAction(KEST_SHARE_ENC_UNLOCK, share_->szName, share_, KEST_SHARE_KEY_STORED) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d decrypt share [%s] failed.", share_->szName);
        return -1;
    }
    undo_.Push([this] { EncAction(KEST_SHARE_ENC_LOCK, share_->szName, share_); });
    oldPath_ = backup;
    return 0;
}

// An unlocked share's mount cannot follow its lower folder, and its
// passphrase is not at hand to mount it again: it moves locked, and is
// stored so, also when the change fails later.
int Change::Relock()
{
    KESTSHARE &r = *previous_;
    if (EncAction(KEST_SHARE_ENC_LOCK, r.szName, &r) != 0) {
        return -1;
    }
    SetEncState(original_.get(), KEST_SHARE_ENC_LOCKED);
    SetEncState(share_, KEST_SHARE_ENC_LOCKED);
    RecordUndo(oldName_);
    return 0;
}

bool Change::LowerExists()
{
    std::string lower;
    return EncAction(KEST_SHARE_ENC_PATH_GET, share_->szName, share_, 0, &lower) == 0 &&
           IsDir(lower.c_str());
}

int Change::EncFollowUp()
{
    KESTSHARE &r = *previous_;
    if (mode_ == Mode::kDecrypt) {
        SetEncState(&r, KEST_SHARE_ENC_DECRYPTED);
        std::string lower;
        if (EncAction(KEST_SHARE_ENC_PATH_GET, r.szName, &r, 0, &lower) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d get encpath [%s] failed.", r.szName);
            return -1;
        }
        keptKey_.Keep(r.szName);
        if (EncAction(KEST_SHARE_ENC_DISSOLVE_KEEP, r.szName, &r) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Delete old data failed.");
            keptKey_.Forget();
            return -1;
        }
        // The staged plain copy is kept if the change fails from here on.
        undo_.Drop(stagedUndo_);
        undo_.Push([this] { DissolveUndo(); });
        // The encrypted data goes back to its folder until the plain
        // copy is in place, rather than being cleared off the share's
        // path before it.
        if (!IsDir(lower.c_str()) && rename(share_->szPath, lower.c_str()) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to rename[%s]->[%s], errno=%m", share_->szPath,
                     lower.c_str());
        }
        keptLower_ = lower;
        return 0;
    }
    if (mode_ == Mode::kEncrypt) {
        if (!(share_->flags & KEST_SHARE_AUTODECRYPT) &&
            EncAction(KEST_SHARE_ENC_KEY_WRITE, share_->szName, share_, KEST_SHARE_KEY_STORED) !=
                0) {
            QLIB_LOG(LOG_ERR, "%s:%d Key re-encrypt failed.");
            return -1;
        }
        return 0;
    }
    if (!Encrypted(*original_)) {
        return 0;
    }
    if (placement_ == Placement::kUnchanged) {
        return strcmp(r.szName, share_->szName) == 0 ? 0 : KeyFollowsName();
    }
    std::string newLower;
    std::string oldLower;
    if (EncAction(KEST_SHARE_ENC_PATH_GET, share_->szName, share_, 0, &newLower) != 0 ||
        EncAction(KEST_SHARE_ENC_PATH_GET, r.szName, &r, 0, &oldLower) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d get encpath [%s] failed.", share_->szName);
        return -1;
    }
    int moved = placement_ == Placement::kInPlace
                    ? QLIBCFileRename(oldLower.c_str(), newLower.c_str())
                    : MoveLower(oldLower, newLower);
    if (moved != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to move data: old path: %s, new path: %s", oldLower.c_str(),
                 newLower.c_str());
        return -1;
    }
    // Moved across, the data is committed with its copy; renamed in
    // place, it goes back with the record when a later step fails, and
    // so does its key: the share opens again at its old name.
    if (placement_ == Placement::kCross) {
        undo_.Commit();
    }
    undo_.Push([oldLower, newLower] {
        if (QLIBCFileRename(newLower.c_str(), oldLower.c_str()) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to move data: old path: %s, new path: %s",
                     newLower.c_str(), oldLower.c_str());
        }
    });
    return KeyFollowsName();
}

// The lower folder copied to the other volume through its "@tmp" and put
// in place, its record telling a cut from then on that the data may be
// there. 0 or -1, the staged copy gone unless the old one is gone.
int Change::MoveLower(const std::string &oldLower, const std::string &newLower)
{
    ShareMoveContext lowerMove;
    if (ShareMoveStep(&lowerMove, oldLower.c_str(), newLower.c_str(), KEST_SHARE_MOVE_TO_TMP,
                      option_) != 0) {
        return -1;
    }
    move_.placing = true;
    if (!WriteRenameRecord(move_)) {
        kest::core::ErrKeeper keep;
        noted_ = false;
        ShareMoveStep(&lowerMove, nullptr, newLower.c_str(), KEST_SHARE_MOVE_CLEAN_TMP, nullptr);
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    if (ShareMoveStep(&lowerMove, oldLower.c_str(), newLower.c_str(), KEST_SHARE_MOVE_FROM_TMP,
                      nullptr) != 0) {
        kest::core::ErrKeeper keep;
        // The old lower folder is still whole: the staged copy is not needed.
        if (IsDir(oldLower.c_str())) {
            ShareMoveStep(&lowerMove, nullptr, newLower.c_str(), KEST_SHARE_MOVE_CLEAN_TMP,
                          nullptr);
        }
        return -1;
    }
    return 0;
}

// The share's key under its new name.
int Change::KeyFollowsName()
{
    KESTSHARE &r = *previous_;
    // Pushed before the key is touched: a rename that fails half-way is
    // taken back too.
    const bool hadNewKey = KeyFileStands(share_->szName);
    undo_.Push([this, hadNewKey] { KeyBack(hadNewKey); });
    if (EncAction(KEST_SHARE_ENC_RENAME, share_->szName, &r) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rename encrypted key [%s] -> [%s].", r.szName,
                 share_->szName);
        return -1;
    }
    return 0;
}

bool Change::KeyFileStands(const char *name)
{
    struct stat st;
    return lstat(kest::shares::enc::KeyFileOf(name).c_str(), &st) == 0;
}

// The share's key back under its old name: renamed back once it went
// over; else the old key stands as it was, and a key this change made
// under the new name goes.
void Change::KeyBack(bool hadNewKey)
{
    if (!KeyFileStands(previous_->szName)) {
        if (EncAction(KEST_SHARE_ENC_RENAME, previous_->szName, share_) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to rename encrypted key [%s] -> [%s].", share_->szName,
                     previous_->szName);
        }
    } else if (!hadNewKey) {
        unlink(kest::shares::enc::KeyFileOf(share_->szName).c_str());
    }
}

// An encrypt's plain data back from its backup name, the lower folder
// the unlock made removed.
void Change::BackupUndo()
{
    rmdir(previous_->szPath);
    if (!lowerExisted_) {
        std::string lower;
        if (EncAction(KEST_SHARE_ENC_PATH_GET, share_->szName, share_, 0, &lower) == 0) {
            kest::core::RemoveTreeAt(lower);
        }
    }
    if (RenameBeside(backup_, previous_->szPath)) {
        KESTEARename(backup_.c_str(), previous_->szPath, -1, nullptr);
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rename[%s]->[%s], errno=%m", backup_.c_str(),
                 previous_->szPath);
    }
}

// A decrypt whose plain data did not arrive: the share stays encrypted,
// locked, its plain copy kept in "@tmp".
void Change::DissolveUndo()
{
    if (keptLower_.empty()) {
        return;
    }
    keptKey_.PutBack();
    SetEncState(original_.get(), KEST_SHARE_ENC_LOCKED);
    QLIB_LOG(LOG_ERR, "%s:%d share [%s] stays encrypted; its decrypted copy is kept below [%s/%s]",
             original_->szName, ShareVolumeOf(share_->szPath).c_str(), KEST_SHARE_TMP_DIR);
}

}  // namespace kest::shares::share_set
