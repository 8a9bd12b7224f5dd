/*
 * Finds an encrypted share's key file, password and record, and recognises backups of its key. A
 * path or record already in the context wins over the default path or a fresh read.
 */
#include "share_enc_keys.h"

#include <crypt.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_unicode.h"

namespace kest::shares::enc {

const char *ExportPassword()
{
    return KEST_SHARE_KEY_SETTING;
}

std::string KeyFileOf(const char *name)
{
    // The name is joined as given, so callers pass it through KeyNameChecked first; a "/" in it
    // would point outside the key folder.
    return std::string(KEST_SHARE_ENC_KEY_DIR) + "/" + name;
}

void DefaultKeyPath(KEST_SHARE_ENC_CTX *ctx)
{
    if (ctx->szKeyPath[0] == '\0') {
        snprintf(ctx->szKeyPath, sizeof ctx->szKeyPath, "%s/%s", KEST_SHARE_ENC_KEY_DIR,
                 ctx->szShareName);
    }
}

int KeyPathAndPassword(KEST_SHARE_ENC_CTX *ctx, char *password)
{
    DefaultKeyPath(ctx);
    return KESTShareEncryptionWrapPasswordGet(ctx->szShareName, password, KEST_SHARE_ENC_PASS_SIZE);
}

std::string Md5Crypt(const char *text, const char *setting)
{
    // crypt_r needs this structure zeroed before its first use.
    struct crypt_data data = {};
    const char *hash = crypt_r(text, setting, &data);
    std::string result = hash != nullptr && hash[0] != '*' ? hash : "";
    explicit_bzero(&data, sizeof data);
    return result;
}

int RecordOf(KEST_SHARE_ENC_CTX *ctx, Share *read, KESTSHARE **record, const char *message)
{
    if (ctx->pShare != nullptr) {
        *record = ctx->pShare;
        return 0;
    }
    KESTSHARE *share = nullptr;
    if (KESTShareGet(ctx->szShareName, &share) != 0) {
        KESTShareFree(share);
        QLIBCLog(LOG_ERR, message, QLIB_SOURCE_FILE, __LINE__, ctx->szShareName, QLIBCErrGet());
        return -1;
    }
    // Ownership moves to read, so *record stays valid only as long as read holds it.
    read->reset(share);
    *record = share;
    return 0;
}

bool IsKeyBackupOf(const char *fileName, const char *shareName)
{
    char owner[257];
    char time[257];
    // The owner ends at the first "@", and the text after it must not be empty but is not checked
    // to be a number.
    return sscanf(fileName, "%256[^@]@%256s", owner, time) == 2 &&
           QLIBCUnicodeUTF8StrCaseCmp(owner, shareName) == 0;
}

}  // namespace kest::shares::enc
