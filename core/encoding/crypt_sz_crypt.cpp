/*
 * Turns a text into scrambled Base64: the bytes are scrambled in a temporary buffer, then encoded
 * into the caller's buffer, which is also the return value.
 */
#include <cstring>
#include <memory>
#include <new>

#include "qlib_base64.h"
#include "qlib_err.h"
#include "qlib_scramble.h"

char *QLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, size_t size)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szPlain, "((void *)0) != szPlain", 0, nullptr);
    QLIB_ARG_CHECK_TEXT(nullptr != szEncrypted, "NULL != szEncrypted", 0, nullptr);
    size_t length = strlen(szPlain);
    // Four characters for each started group of three bytes, plus the NUL: 5 bytes need (5 + 2) /
    // 3 * 4 + 1 = 9.
    if (size < (length + 2) / 3 * 4 + 1) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    size_t workSize = length + 1;
    std::unique_ptr<unsigned char[]> work(new (std::nothrow) unsigned char[workSize]());
    if (!work) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    if (KESTBufEncrypt(szPlain, length, work.get(), &workSize) != 0) {
        return nullptr;
    }
    // The final 0 turns off stopping at NUL, since scrambled bytes may be zero.
    KESTEncodingBase64Encode(work.get(), length, szEncrypted, size, 0);
    return szEncrypted;
}
