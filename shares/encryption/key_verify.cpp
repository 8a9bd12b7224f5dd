/*
 * Checks a passphrase against a share's key file, or reads the passphrase out of that file,
 * depending on the key mode in the context. The by-share mode is first resolved to plain or hashed
 * by the share's flags, and those two compare; the stored mode fills in the context's passphrase.
 * The export mode takes the passphrase from a presented file and then runs KeyVerify once more
 * against the share's own key. A missing key file is written anew only while the lower folder is
 * empty.
 */
#include <cstring>
#include <string>
#include <unistd.h>

#include "kest_share_enc.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "share_enc_keys.h"
#include "share_enc_wrap.h"
#include "share_enc_folders.h"

namespace {

using namespace kest::shares::enc;

// A missing key file may get a new key only before the share holds data:
// any passphrase would mount, and files under two keys could not be read.
bool LowerFolderEmpty(KEST_SHARE_ENC_CTX *ctx)
{
    Share read(nullptr, KESTShareFree);
    KESTSHARE *share = nullptr;
    if (RecordOf(ctx, &read, &share, "%s:%d ShareGet(%s) failed, kesterr=0x%04X") != 0) {
        return false;
    }
    KESTSHARE *given = ctx->pShare;
    // The path lookup takes the record from the context. The caller's pointer must be back before
    // this function returns, since a record held by read is freed then.
    ctx->pShare = share;
    int found = KESTShareEncryptionPathGet(ctx);
    ctx->pShare = given;
    // A lookup that fails counts as not empty, which refuses a new key; a lower folder that does
    // not exist counts as empty.
    return found == 0 && !HasEntries(ctx->szEncPath);
}

}  // namespace

int KeyVerify(KEST_SHARE_ENC_CTX *pCtx)
{
    if (pCtx == nullptr || pCtx->keyMode < 1 || pCtx->keyMode > 5) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!KeyFieldChecked(pCtx->szShareName, KEST_CHECK_SITE)) {
        return -1;
    }
    char password[KEST_SHARE_ENC_PASS_SIZE];
    if (KeyPathAndPassword(pCtx, password) != 0) {
        return -1;
    }
    int mode = pCtx->keyMode;
    if (mode == KEST_SHARE_KEY_BY_SHARE) {
        Share read(nullptr, KESTShareFree);
        KESTSHARE *share = nullptr;
        if (RecordOf(pCtx, &read, &share, "%s:%d ShareGet(%s) failed, kesterr=0x%04X") != 0) {
            return -1;
        }
        // An auto-decrypting share keeps the passphrase itself in its key file, so that the stored
        // mode can read it back; for other shares the file holds only a hash to compare with.
        mode =
            (share->flags & KEST_SHARE_AUTODECRYPT) ? KEST_SHARE_KEY_PLAIN : KEST_SHARE_KEY_HASHED;
    } else if (mode == KEST_SHARE_KEY_EXPORT) {
        snprintf(password, sizeof password, "%s", ExportPassword());
    }
    // A missing export file has no case of its own here and goes on to Unwrap.
    if (access(pCtx->szKeyPath, F_OK) != 0) {
        if (mode == KEST_SHARE_KEY_STORED) {
            QLIB_LOG(LOG_ERR, "%s:%d %s not found", pCtx->szKeyPath);
            QLIB_ERR_SET(QLIB_ERR_KEY_FILE_NOT_FOUND);
            return -1;
        }
        if (mode == KEST_SHARE_KEY_PLAIN || mode == KEST_SHARE_KEY_HASHED) {
            QLIB_LOG(LOG_ERR, "%s:%d %s not found!", pCtx->szKeyPath);
            if (!LowerFolderEmpty(pCtx)) {
                QLIB_ERR_SET(QLIB_ERR_KEY_FILE_NOT_FOUND);
                return -1;
            }
            int given = pCtx->keyMode;
            // The write must see the resolved mode, as the context may still say by-share; the
            // caller's mode is put back whatever the result.
            pCtx->keyMode = mode;
            int rc = KESTShareEncryptionKeyWrite(pCtx);
            pCtx->keyMode = given;
            return rc;
        }
    }
    std::string stored;
    if (Unwrap(pCtx->szKeyPath, password, &stored) != 0) {
        explicit_bzero(password, sizeof password);
        return -1;
    }
    int rc = 0;
    switch (mode) {
    case KEST_SHARE_KEY_PLAIN:
    case KEST_SHARE_KEY_HASHED: {
        std::string expected = mode == KEST_SHARE_KEY_PLAIN
                                   ? std::string(pCtx->szPassphrase)
                                   : Md5Crypt(pCtx->szPassphrase, password);
        // An empty expected value never matches, so neither an empty passphrase nor a hash that
        // came out empty can pass against an empty stored key.
        if (expected.empty() || expected != stored) {
            QLIB_ERR_SET(QLIB_ERR_PASSPHRASE_MISMATCH);
            rc = -1;
        } else {
            QLIBCErrSetCode(QLIB_ERR_NONE);
        }
        explicit_bzero(expected.data(), expected.size());
        break;
    }
    case KEST_SHARE_KEY_STORED:
    case KEST_SHARE_KEY_EXPORT:
        snprintf(pCtx->szPassphrase, sizeof pCtx->szPassphrase, "%s", stored.c_str());
        if (mode == KEST_SHARE_KEY_EXPORT) {
            // The presented file opens the share only when its passphrase
            // is the share's own.
            unlink(pCtx->szKeyPath);
            // Clearing the path keeps the removed file's name out of the second pass. That pass
            // ends the recursion: by-share resolves only to plain or hashed, and neither calls
            // KeyVerify again.
            pCtx->szKeyPath[0] = '\0';
            pCtx->keyMode = KEST_SHARE_KEY_BY_SHARE;
            rc = KeyVerify(pCtx);
        }
        break;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d Unknown action: %d", mode);
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        rc = -1;
    }
    explicit_bzero(stored.data(), stored.size());
    explicit_bzero(password, sizeof password);
    return rc;
}
