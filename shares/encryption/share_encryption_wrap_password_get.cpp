/*
 * Hashes the given name with Md5Crypt under a fixed setting and copies the result to the caller's
 * buffer, or fails without writing there.
 */
#include <cstdio>
#include <string>

#include "kest_share_enc.h"
#include "qlib_err.h"
#include "share_enc_keys.h"

int KESTShareEncryptionWrapPasswordGet(const char *szName, char *szBuf, int cbBuf)
{
    QLIB_ARG_CHECK(nullptr != szName, 0, -1);
    QLIB_ARG_CHECK(nullptr != szBuf, 0, -1);
    QLIB_ARG_CHECK(0 < cbBuf, cbBuf, -1);
    std::string hash = kest::shares::enc::Md5Crypt(szName, KEST_SHARE_KEY_SETTING);
    if (hash.empty()) {
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return -1;
    }
    // The terminating NUL needs a place too: a hash of 10 characters takes a buffer of at least
    // 11.
    if (hash.size() >= static_cast<size_t>(cbBuf)) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", hash.c_str());
    return 0;
}
