// Share encryption: the actions on an encrypted share (lock, unlock, key, rename, dissolve).

#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "err_keeper.h"
#include "errno_keeper.h"
#include "file_replace.h"
#include "file_sync.h"
#include "file_trust.h"
#include "kest_share_change.h"
#include "kest_share_enc.h"
#include "path_parts.h"
#include "proc_child.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "share-changes/share_rename_record.h"
#include "share_enc_dissolve.h"
#include "share_enc_keys.h"
#include "share_enc_wrap.h"
#include "share_enc_folders.h"
#include "shared_names.h"
#include "unique_fd.h"

namespace {

using namespace kest::shares;
using namespace kest::shares::enc;

constexpr size_t kBlock = 64;

// The descriptor the mount helper reads the passphrase from.
struct PassphrasePipe {
    int read = -1;
    ~PassphrasePipe()
    {
        if (read >= 0) {
            close(read);
        }
    }
    bool Fill(const char *passphrase)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        // Only the read end is handed to the helper.
        fcntl(fds[1], F_SETFD, FD_CLOEXEC);
        std::string line = std::string("passphrase_passwd=") + passphrase + "\n";
        bool written = write(fds[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
        explicit_bzero(line.data(), line.size());
        close(fds[1]);
        read = fds[0];
        return written;
    }
};

int Unlock(KEST_SHARE_ENC_CTX *ctx)
{
    if (ctx->szShareName[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    Share read(nullptr, KESTShareFree);
    KESTSHARE *share = nullptr;
    if (RecordOf(ctx, &read, &share, "%s:%d KESTShareGet(%s) failed, kesterr=0x%04X") != 0) {
        return -1;
    }
    if (!read) {
        share->cbEncKey = ctx->keyLength;
    }
    if ((share->flags & KEST_SHARE_ENC_MASK) != KEST_SHARE_ENC_LOCKED) {
        QLIB_LOG(LOG_INFO, "%s:%d [%s] is not an encrypted share.", ctx->szShareName);
        return 0;
    }
    if (KeyVerify(ctx) != 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d KeyVerify failed.");
        return -1;
    }
    KESTSHARE *given = ctx->pShare;
    ctx->pShare = share;
    int found = KESTShareEncryptionPathGet(ctx);
    ctx->pShare = given;
    if (found != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d get EncPath failed.");
        return -1;
    }
    if (FolderReady(ctx->szEncPath) != 0 || FolderReady(share->szPath) != 0) {
        return -1;
    }
    if (share->cbEncKey != 16) {
        share->cbEncKey = 32;
    }
    PassphrasePipe pass;
    if (!pass.Fill(ctx->szPassphrase)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    char options[1024];
    snprintf(options, sizeof options,
             "key=passphrase:passphrase_passwd_fd=%d,ecryptfs_cipher=aes,ecryptfs_key_bytes=%u,"
             "ecryptfs_passthrough=n,no_sig_cache,ecryptfs_enable_filename_crypto",
             pass.read, static_cast<unsigned>(share->cbEncKey));
    // As QLIBCProcExec runs it, with the pipe handed on.
    kest::core::RunOptions run;
    run.flags = kest::core::RunOptions::kPathOnlyEnvironment | kest::core::RunOptions::kNewSession;
    run.handOn = {pass.read};
    int rc = kest::core::ProcResult(
        kest::core::Run({KEST_SHARE_ENC_MOUNT, ctx->szEncPath, share->szPath, "-o", options}, run));
    if (rc != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d decrypt(%s) failed.", share->szName);
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    share->flags =
        (share->flags & ~static_cast<uint32_t>(KEST_SHARE_ENC_MASK)) | KEST_SHARE_ENC_DECRYPTED;
    if (read && KESTShareSet(share->szName, share, nullptr) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d KESTShareSet(%s) failed, kesterr=0x%04X", share->szName,
                 QLIBCErrGet());
        return -1;
    }
    return 0;
}

int Download(const KEST_SHARE_ENC_CTX *ctx)
{
    if (ctx->szShareName[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string path = std::string(KEST_SHARE_ENC_EXPORT_PREFIX) + ctx->szShareName;
    // The name is joined in /tmp, where anyone may lay a link or a file of
    // their own at it: only the file root made there, its own with one name
    // (a second name could be any file of root's), is sent; it is read and
    // removed relative to the folder's descriptor.
    const std::string prefix = KEST_SHARE_ENC_EXPORT_PREFIX;
    const std::string name = kest::base::PathName(prefix) + ctx->szShareName;
    kest::base::UniqueFd folder(kest::core::OpenPeerFolder(kest::base::PathFolder(prefix).c_str()));
    int fd = folder.Valid() ? kest::core::OpenSharedReadAt(folder.Get(), name.c_str()) : -1;
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_nlink != 1)) {
        close(fd);
        fd = -1;
    }
    FILE *file = fd < 0 ? nullptr : fdopen(fd, "rb");
    if (file == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        QLIB_LOG(LOG_DEBUG, "%s:%d %s open failed.", path.c_str());
        QLIB_ERR_SET(QLIB_ERR_FILE_NOT_FOUND);
        if (folder.Valid()) {
            unlinkat(folder.Get(), name.c_str(), 0);
        }
        return -1;
    }
    int rc = 0;
    printf("Content-Type:application/octet-stream\n");
    printf("Content-Disposition:inline; filename=\"%s.key\"\n\n", ctx->szShareName);
    char block[kBlock];
    size_t got;
    while (rc == 0 && (got = fread(block, 1, sizeof block, file)) > 0) {
        if (fwrite(block, 1, got, stdout) != got) {
            QLIB_LOG(LOG_ERR, "%s:%d after write");
            QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
            rc = -1;
        }
    }
    fflush(stdout);
    fclose(file);
    unlinkat(folder.Get(), name.c_str(), 0);
    return rc;
}

// Whether two key files hold one passphrase, each under its password.
bool SamePassphrase(const std::string &a, const char *aPassword, const std::string &b,
                    const char *bPassword)
{
    std::string first;
    std::string second;
    bool same = Unwrap(a.c_str(), aPassword, &first) == 0 &&
                Unwrap(b.c_str(), bPassword, &second) == 0 && first == second;
    explicit_bzero(first.data(), first.size());
    explicit_bzero(second.data(), second.size());
    return same;
}

// The key under the new name, made beside the old one: a copy rewrapped
// under the new password, checked to hold the old one's passphrase and
// synced, then renamed into place. The old key goes only once the new one
// stands, durable: cut short anywhere, the share opens with its password
// under the name it has. On failure the old key is as it was and no key of
// this call's stands under the new name. 0 or -1.
int RenameKey(const std::string &oldKey, const char *oldPassword, const std::string &newKey,
              const char *newPassword)
{
    const std::string beside = newKey + kRewrapSuffix;
    if (kest::core::ReplaceWithCopy(beside, oldKey) != kest::core::ReplaceStep::kDone) {
        kest::base::ErrnoKeeper keep;
        QLIB_LOG(LOG_ERR, "%s:%d rewrap key failed.");
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        unlink(beside.c_str());
        return -1;
    }
    if (Rewrap(beside.c_str(), oldPassword, newPassword) != 0) {
        unlink(beside.c_str());
        return -1;
    }
    if (!SamePassphrase(oldKey, oldPassword, beside, newPassword) ||
        !kest::core::SyncFile(beside)) {
        QLIB_LOG(LOG_ERR, "%s:%d rewrap key failed.");
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        unlink(beside.c_str());
        return -1;
    }
    bool renamed = rename(beside.c_str(), newKey.c_str()) == 0;
    if (!renamed || !kest::core::SyncFolderOf(newKey)) {
        int error = errno;
        QLIB_LOG(LOG_ERR, "%s:%d Rename [%s] to [%s] failed, errno=%d/%m", oldKey.c_str(),
                 newKey.c_str(), error);
        // Not durable yet, the new key goes again: the old one is the key.
        unlink(renamed ? newKey.c_str() : beside.c_str());
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        errno = error;
        return -1;
    }
    if (unlink(oldKey.c_str()) != 0 || !kest::core::SyncFolderOf(oldKey)) {
        // The share opens under its new name; the old key may stay.
        QLIB_LOG(LOG_ERR, "%s:%d [%s] cannot be removed, errno=%m", oldKey.c_str());
    }
    return 0;
}

int Rename(KEST_SHARE_ENC_CTX *ctx)
{
    KESTSHARE *old = ctx->pShare;
    if (ctx->szShareName[0] == '\0' || old == nullptr || old->szName == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (strcmp(ctx->szShareName, old->szName) == 0) {
        return 0;
    }
    if (!KeyNameChecked(old->szName, KEST_CHECK_SITE)) {
        return -1;
    }
    char oldPassword[KEST_SHARE_ENC_PASS_SIZE];
    char newPassword[KEST_SHARE_ENC_PASS_SIZE];
    int rc = -1;
    if (KESTShareEncryptionWrapPasswordGet(old->szName, oldPassword, sizeof oldPassword) == 0 &&
        KESTShareEncryptionWrapPasswordGet(ctx->szShareName, newPassword, sizeof newPassword) ==
            0) {
        rc = RenameKey(KeyFileOf(old->szName), oldPassword, KeyFileOf(ctx->szShareName),
                       newPassword);
    }
    explicit_bzero(oldPassword, sizeof oldPassword);
    explicit_bzero(newPassword, sizeof newPassword);
    return rc;
}

int Dissolve(int action, KEST_SHARE_ENC_CTX *ctx)
{
    if (ctx->pShare == nullptr || ctx->szShareName[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    DefaultKeyPath(ctx);
    if (DissolveData(action, ctx) != 0) {
        return -1;
    }
    KeyFilesRemove(ctx->szKeyPath, ctx->szShareName);
    return 0;
}

int Run(int action, KEST_SHARE_ENC_CTX *ctx)
{
    switch (action) {
    case KEST_SHARE_ENC_LOCK:
        return KESTShareEncryptionUnmount(ctx);
    case KEST_SHARE_ENC_UNLOCK:
        return Unlock(ctx);
    case KEST_SHARE_ENC_KEY_WRITE:
        return KESTShareEncryptionKeyWrite(ctx);
    case KEST_SHARE_ENC_VERIFY:
        return KeyVerify(ctx);
    case KEST_SHARE_ENC_DOWNLOAD:
        return Download(ctx);
    case KEST_SHARE_ENC_PATH_GET:
        return KESTShareEncryptionPathGet(ctx);
    case KEST_SHARE_ENC_RENAME:
        return Rename(ctx);
    case KEST_SHARE_ENC_DISSOLVE_KEEP:
    case KEST_SHARE_ENC_DISSOLVE_REMOVE:
        return Dissolve(action, ctx);
    default:
        QLIB_LOG(LOG_ERR, "%s:%d Unknown action: %d", action);
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return -1;
    }
}

// The plugin record of a lock or unlock. 0 or -1.
int PluginPrepare(int action, const KEST_SHARE_ENC_CTX *ctx, KEST_SHARE_ENC_PLUGIN *plugin)
{
    snprintf(plugin->szShareName, sizeof plugin->szShareName, "%s", ctx->szShareName);
    if (ctx->pShare != nullptr) {
        snprintf(plugin->szSharePath, sizeof plugin->szSharePath, "%s", ctx->pShare->szPath);
    } else {
        KESTSHARE *share = nullptr;
        if (KESTShareGet(ctx->szShareName, &share) != 0) {
            KESTShareFree(share);
            QLIB_LOG(LOG_ERR, "%s:%d KESTShareGet(%s) failed, kesterr=0x%04X", ctx->szShareName,
                     QLIBCErrGet());
            return -1;
        }
        snprintf(plugin->szSharePath, sizeof plugin->szSharePath, "%s", share->szPath);
        KESTShareFree(share);
    }
    plugin->action = action;
    plugin->result = 0;
    if (QLIBPluginInit("share", "share_encryption_action", &plugin->plugin) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to do plugin init" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}

}  // namespace

bool kest::shares::enc::KeysHoldOnePassphrase(const char *nameA, const char *nameB)
{
    char passwordA[KEST_SHARE_ENC_PASS_SIZE];
    char passwordB[KEST_SHARE_ENC_PASS_SIZE];
    bool same = KeyNameChecked(nameA, KEST_CHECK_SITE) && KeyNameChecked(nameB, KEST_CHECK_SITE) &&
                KESTShareEncryptionWrapPasswordGet(nameA, passwordA, sizeof passwordA) == 0 &&
                KESTShareEncryptionWrapPasswordGet(nameB, passwordB, sizeof passwordB) == 0 &&
                SamePassphrase(KeyFileOf(nameA), passwordA, KeyFileOf(nameB), passwordB);
    explicit_bzero(passwordA, sizeof passwordA);
    explicit_bzero(passwordB, sizeof passwordB);
    return same;
}

int KESTShareEncryptionAction(int action, KEST_SHARE_ENC_CTX *pCtx)
{
    QLIB_ARG_CHECK(nullptr != pCtx, 0, -1);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    // Every action but finding the lower folder names files after the
    // share: a refused name reaches neither them nor the plugins.
    bool named = action >= KEST_SHARE_ENC_LOCK && action <= KEST_SHARE_ENC_DISSOLVE_REMOVE &&
                 action != KEST_SHARE_ENC_PATH_GET;
    if (named && !KeyFieldChecked(pCtx->szShareName, KEST_CHECK_SITE)) {
        return -1;
    }
    if (action == KEST_SHARE_ENC_UNLOCK) {
        // A rename cut short left the key and the lower folder where the
        // share's name in smb.conf does not find them.
        SettleRenameCutShort();
    }
    bool hooked = action == KEST_SHARE_ENC_LOCK || action == KEST_SHARE_ENC_UNLOCK;
    if (!hooked) {
        return Run(action, pCtx);
    }
    auto plugin = std::make_unique<KEST_SHARE_ENC_PLUGIN>();
    memset(plugin.get(), 0, sizeof *plugin);
    if (PluginPrepare(action, pCtx, plugin.get()) != 0) {
        return -1;
    }
    if (KESTShareEncryptionPluginRun(QLIB_PLUGIN_ACTION_PRE, plugin.get()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to execute share plugin (PRE)");
    }
    int rc = Run(action, pCtx);
    kest::core::ErrKeeper keep;
    plugin->result = rc;
    if (KESTShareEncryptionPluginRun(QLIB_PLUGIN_ACTION_POST, plugin.get()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to execute share plugin (POST)");
    }
    if (QLIBPluginExit(&plugin->plugin) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to do plugin exit" QLIB_ERR_FMT, QLIB_ERR_ARGS);
    }
    return rc;
}
