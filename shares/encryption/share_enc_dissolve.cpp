/*
 * Turns an encrypted share back into a bare folder of its encrypted files by renaming the lower
 * folder over the share's path. DissolveData locks the share, empties the mount point and renames,
 * calling Remount when one of the later steps fails. It leaves the key files alone: the caller
 * picks KeyFilesRemove or KeyFileKeep, and must do so only after DissolveData has returned 0.
 */
#include "share_enc_dissolve.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "err_keeper.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_enc_keys.h"
#include "tree_path.h"

namespace kest::shares::enc {

int LockForDissolve(KEST_SHARE_ENC_CTX *ctx, bool *wasUnlocked)
{
    KESTSHARE *share = ctx->pShare;
    if (share == nullptr || ctx->szShareName[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The key files that go with the data are named by the share.
    if (!KeyFieldChecked(ctx->szShareName, KEST_CHECK_SITE)) {
        return -1;
    }
    // Fills in the lower folder's path, which DissolveData later renames. The unlocked state is
    // noted after this and before the lock, while the record's flags still describe the share as
    // it was found.
    if (KESTShareEncryptionPathGet(ctx) != 0) {
        return -1;
    }
    *wasUnlocked = (share->flags & KEST_SHARE_ENC_MASK) == KEST_SHARE_ENC_DECRYPTED;
    // Still mounted, the share's data would be thrown away with its mount
    // point.
    return KESTShareEncryptionAction(KEST_SHARE_ENC_LOCK, ctx);
}

void Remount(KEST_SHARE_ENC_CTX *ctx, bool wasUnlocked)
{
    if (!wasUnlocked) {
        return;
    }
    // Stands before the unlock so that a remount that fails as well does not replace the error of
    // the step that brought us here.
    kest::core::ErrKeeper keep;
    int mode = ctx->keyMode;
    // The stored mode takes the passphrase from the key file, so a remount needs none from the
    // caller. This works only while the key file is still in place.
    ctx->keyMode = KEST_SHARE_KEY_STORED;
    ctx->keyLength = static_cast<uint16_t>(ctx->pShare->cbEncKey);
    if (KESTShareEncryptionAction(KEST_SHARE_ENC_UNLOCK, ctx) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to mount [%s] again" QLIB_ERR_FMT, ctx->szShareName,
                 QLIB_ERR_ARGS);
    }
    // The unlock may have put the share's passphrase here; wiping it also clears one the caller
    // had set.
    explicit_bzero(ctx->szPassphrase, sizeof ctx->szPassphrase);
    ctx->keyMode = mode;
}

int DissolveData(int action, KEST_SHARE_ENC_CTX *ctx)
{
    bool wasUnlocked = false;
    if (LockForDissolve(ctx, &wasUnlocked) != 0) {
        return -1;
    }
    KESTSHARE *share = ctx->pShare;
    if (action == KEST_SHARE_ENC_DISSOLVE_KEEP) {
        if (KESTShareEncryptionCleanPath(share->szPath, ctx->szShareName) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d remove %s of share %s failed", share->szPath,
                     ctx->szShareName);
            Remount(ctx, wasUnlocked);
            return -1;
        }
    } else if (!kest::core::RemoveTreeAt(share->szPath)) {
        // Not fatal at this point: rename() replaces a directory only when it is empty, so
        // leftovers make the next step fail, and that failure mounts the share again.
        QLIB_LOG(LOG_ERR, "%s:%d failed to remove dir");
    }
    if (rename(ctx->szEncPath, share->szPath) != 0) {
        QLIB_ERR_SET(errno == EROFS ? QLIB_ERR_READ_ONLY : QLIB_ERR_RENAME_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d failed to rename %s - %s [%m]" QLIB_ERR_FMT, ctx->szEncPath,
                 share->szPath, QLIB_ERR_ARGS);
        Remount(ctx, wasUnlocked);
        return -1;
    }
    return 0;
}

void KeyFilesRemove(const char *keyPath, const char *name)
{
    char backup[256];
    // The search yields a bare file name, so the key folder is put in front of it. The results of
    // both unlinks are ignored: a file already gone is no failure.
    if (KESTShareEncryptionKeyBackupFind(KEST_SHARE_ENC_KEY_DIR, name, backup, sizeof backup) ==
        1) {
        unlink((std::string(KEST_SHARE_ENC_KEY_DIR) + "/" + backup).c_str());
    }
    unlink(keyPath);
}

void KeyFileKeep(const char *keyPath, const char *name, const char *dataPath)
{
    std::string dir = KEST_SHARE_ENC_KEY_DIR;
    char backup[256];
    bool hasBackup =
        KESTShareEncryptionKeyBackupFind(dir.c_str(), name, backup, sizeof backup) == 1;
    std::string backupPath = hasBackup ? dir + "/" + backup : "";
    // The key file is the newest; a backup is all there is when it is gone.
    std::string from = access(keyPath, F_OK) == 0 ? keyPath : backupPath;
    // Empty only when neither the key file nor a backup exists; the loss can then only be logged.
    if (from.empty()) {
        QLIB_LOG(LOG_ERR, "%s:%d no key of the data in [%s] is left", dataPath);
        return;
    }
    char kept[KEST_SHARE_ENC_PATH_SIZE];
    // For a share "docs" kept at second 1700000000 the file is named "@docs@1700000000".
    snprintf(kept, sizeof kept, "%s/@%s@%ld", dir.c_str(), name, static_cast<long>(time(nullptr)));
    if (rename(from.c_str(), kept) != 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d failed to keep the key [%s] of the data in [%s] as [%s], errno=%d/%m",
                 from.c_str(), dataPath, kept, errno);
        return;
    }
    QLIB_LOG(LOG_WARNING, "%s:%d the key of the data in [%s] is kept in [%s]", dataPath, kept);
    // Reached only after the rename succeeded, so one copy of the key is already kept. When the
    // backup itself was renamed, nothing is left to remove.
    if (hasBackup && from != backupPath) {
        unlink(backupPath.c_str());
    }
}

}  // namespace kest::shares::enc
