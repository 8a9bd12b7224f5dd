/*
 * Locks a decrypted share: unmounts its folder, clears the keyring, cleans the path and then marks
 * the record as locked. The order matters, since the state may change only once the unmount has
 * succeeded. A share that is not decrypted counts as success and is left untouched.
 */
#include "kest_share_change.h"
#include "kest_share_enc.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "share_enc_keys.h"

int KESTShareEncryptionUnmount(KEST_SHARE_ENC_CTX *pCtx)
{
    using namespace kest::shares::enc;
    QLIB_ARG_CHECK(nullptr != pCtx, 0, -1);
    if (!KeyFieldChecked(pCtx->szShareName, KEST_CHECK_SITE)) {
        return -1;
    }
    Share read(nullptr, KESTShareFree);
    KESTSHARE *share = nullptr;
    if (RecordOf(pCtx, &read, &share, "%s:%d KESTShareGet(%s) failed, kesterr=0x%04X") != 0 ||
        !KeyNameChecked(share->szName, KEST_CHECK_SITE)) {
        return -1;
    }
    if ((share->flags & KEST_SHARE_ENC_MASK) != KEST_SHARE_ENC_DECRYPTED) {
        QLIB_LOG(LOG_INFO, "%s:%d [%s] is not a decrypted share.", pCtx->szShareName);
        return 0;
    }
    // A share still mounted stays unlocked: its state must say what is.
    int rc = QLIBCProcExec(KEST_SHARE_ENC_UMOUNT, "-fk", share->szPath, nullptr, nullptr);
    if (rc != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d umount(%s) failed. errno=%d/%m", share->szPath, rc);
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    // A failed clear is only logged: the folder is already unmounted, so the record must still go
    // on to locked.
    if (QLIBCProcExec(KEST_SHARE_ENC_KEYCTL, "clear", "@u", nullptr, nullptr) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d encrypt(%s) failed. errno=%d/%m", share->szPath, 0);
    }
    KESTShareEncryptionCleanPath(share->szPath, share->szName);
    // The whole state mask is cleared first so that no bit of the decrypted state stays beside the
    // locked one; the other flags are kept.
    share->flags =
        (share->flags & ~static_cast<uint32_t>(KEST_SHARE_ENC_MASK)) | KEST_SHARE_ENC_LOCKED;
    // The record is saved only when read holds one. Otherwise the new flags stay in the record in
    // memory, for its holder to save.
    if (read && KESTShareSet(share->szName, share, nullptr) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d KESTShareSet(%s) failed, kesterr=0x%04X", share->szName,
                 QLIBCErrGet());
        return -1;
    }
    return 0;
}
