/*
 * Writes a share's wrapped key file, either into the key directory or, in export mode, to a file
 * at the export prefix. The key mode decides which passphrase and password go to Wrap; the target
 * is prepared just before that, and the secrets are wiped just after it. For modes other than
 * export, a successful write ends in Backups, which keeps a time-stamped copy of the key file in
 * the key directory.
 */
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file-copy/file_tool.h"
#include "file_trust.h"
#include "kest_share_enc.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_enc_keys.h"
#include "share_enc_wrap.h"

namespace {

using namespace kest::shares;
using namespace kest::shares::enc;

int KeyDirReady()
{
    int state = KESTShareCheckFolderState(KEST_SHARE_ENC_KEY_DIR);
    if (state < 0) {
        return -1;
    }
    if (state == 0) {
        // rm without -r clears a file or link that holds the name and would make mkdir fail, but
        // leaves a directory alone.
        FileToolRun(kRm, {"-f", KEST_SHARE_ENC_KEY_DIR});
        if (mkdir(KEST_SHARE_ENC_KEY_DIR, 0700) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to create encrypt key dir.");
            QLIB_ERR_SET(QLIB_ERR_MKDIR_FAILED);
            return -1;
        }
    }
    // mkdir's mode reaches only a directory made just now, so one that already stood there gets
    // its 0700 here.
    chmod(KEST_SHARE_ENC_KEY_DIR, 0700);
    return 0;
}

// The export file is made fresh, root's alone, for the wrap tool to fill: it
// takes the name from whatever stands there (an old one of ours goes, a link
// or a file someone else left there is put aside), which is never left free
// for someone else to take before the tool writes it.
int FreshExportFile(const char *path)
{
    if (!kest::core::ReplaceShared(path, "", 0600)) {
        QLIB_LOG(LOG_ERR, "%s:%d export file [%s] cannot be made, errno=%m", path);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    return 0;
}

// The name carries the time in seconds: share "docs" at second 1000 gives "docs@1000" in the key
// directory.
std::string BackupPath(const char *name)
{
    return std::string(KEST_SHARE_ENC_KEY_DIR) + "/" + name + "@" +
           std::to_string(static_cast<long long>(time(nullptr)));
}

// With a backup present, plain mode replaces it, hashed mode leaves it, and stored mode replaces
// it unless it passes the size test. With none present, plain and hashed modes make the first one,
// while stored mode makes none. Nothing is returned, so trouble here does not change the result of
// the key write.
void Backups(const KEST_SHARE_ENC_CTX &ctx, int mode)
{
    char found[256];
    int has = KESTShareEncryptionKeyBackupFind(KEST_SHARE_ENC_KEY_DIR, ctx.szShareName, found,
                                               sizeof found);
    if (has < 0) {
        return;
    }
    if (has == 1) {
        std::string existing = std::string(KEST_SHARE_ENC_KEY_DIR) + "/" + found;
        struct stat st;
        if (mode == KEST_SHARE_KEY_STORED && stat(existing.c_str(), &st) == 0 && st.st_size == 64) {
            return;
        }
        if (mode != KEST_SHARE_KEY_PLAIN && mode != KEST_SHARE_KEY_STORED) {
            return;
        }
        // The new copy is named after the current time, so it would normally land beside the old
        // one instead of over it.
        unlink(existing.c_str());
        std::string backup = BackupPath(ctx.szShareName);
        FileToolRun(kCp, {"-f", ctx.szKeyPath, backup.c_str()});
        QLIB_LOG(LOG_ERR, "%s:%d share[%s] restore key file", ctx.szShareName);
        return;
    }
    if (mode == KEST_SHARE_KEY_PLAIN || mode == KEST_SHARE_KEY_HASHED) {
        std::string backup = BackupPath(ctx.szShareName);
        FileToolRun(kCp, {"-f", ctx.szKeyPath, backup.c_str()});
        QLIB_LOG(LOG_ERR, "%s:%d first mount enc share[%s], backup key file[%s]", ctx.szShareName,
                 backup.c_str());
    }
}

}  // namespace

int KESTShareEncryptionKeyWrite(KEST_SHARE_ENC_CTX *pCtx)
{
    QLIB_ARG_CHECK(nullptr != pCtx, 0, -1);
    if (!KeyFieldChecked(pCtx->szShareName, KEST_CHECK_SITE)) {
        return -1;
    }
    char password[KEST_SHARE_ENC_PASS_SIZE];
    if (KeyPathAndPassword(pCtx, password) != 0) {
        return -1;
    }
    const int mode = pCtx->keyMode;
    std::string passphrase;
    switch (mode) {
    case KEST_SHARE_KEY_PLAIN:
        passphrase = pCtx->szPassphrase;
        break;
    // The check comes first, so a stored key that fails it returns before Wrap touches the key
    // file. One that passes is hashed just as in hashed mode.
    case KEST_SHARE_KEY_STORED:
        if (KeyVerify(pCtx) != 0) {
            return -1;
        }
        [[fallthrough]];
    case KEST_SHARE_KEY_HASHED:
        passphrase = Md5Crypt(pCtx->szPassphrase, password);
        break;
    // Export wraps the passphrase as it is, under the export password. It also points szKeyPath in
    // the caller's context at the export file, and that stays so after the return.
    case KEST_SHARE_KEY_EXPORT:
        passphrase = pCtx->szPassphrase;
        snprintf(password, sizeof password, "%s", ExportPassword());
        snprintf(pCtx->szKeyPath, sizeof pCtx->szKeyPath, "%s%s", KEST_SHARE_ENC_EXPORT_PREFIX,
                 pCtx->szShareName);
        break;
    default:
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return -1;
    }
    // Empty means either an empty field or a hash that could not be made. The failure is carried
    // in rc instead of returned, so that the wipe below still runs.
    int rc = passphrase.empty() ? -1 : 0;
    if (rc != 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
    }
    if (rc == 0 && mode != KEST_SHARE_KEY_EXPORT) {
        rc = KeyDirReady();
    }
    if (rc == 0 && mode == KEST_SHARE_KEY_EXPORT) {
        rc = FreshExportFile(pCtx->szKeyPath);
    }
    if (rc == 0) {
        rc = Wrap(pCtx->szKeyPath, passphrase.c_str(), password);
    }
    // explicit_bzero is used because a plain memset of buffers that are not read again may be
    // optimised away.
    explicit_bzero(passphrase.data(), passphrase.size());
    explicit_bzero(password, sizeof password);
    if (rc == 0 && mode != KEST_SHARE_KEY_EXPORT) {
        Backups(*pCtx, mode);
    }
    return rc;
}
