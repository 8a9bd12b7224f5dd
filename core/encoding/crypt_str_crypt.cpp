/*
 * Scrambles buffers and texts with the tables of the buffer material. The transformation undoes
 * itself, so encrypting and decrypting are the same call, and applying it twice gives back the
 * input.
 */
#include <cstring>

#include "obfuscation.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_scramble.h"

int KESTBufCrypt(const void *in, size_t length, void *out, size_t *outSize)
{
    if (in == nullptr || out == nullptr || outSize == nullptr) {
        QLIBCLog(LOG_ERR, "%s %s(%d): wrong parameters", QLIB_SOURCE_FILE, __func__, __LINE__);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // *outSize is the capacity on entry and the transformed length on return; the bytes beyond
    // that length are zeroed.
    if (*outSize < length) {
        QLIBCLog(LOG_ERR, "%s %s(%d): iLen is not enough!!", QLIB_SOURCE_FILE, __func__, __LINE__);
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    kest::core::ClearAndApply(kest::core::BufferTables(), in, length, out, *outSize);
    *outSize = length;
    return 0;
}

int KESTBufEncrypt(const void *in, size_t length, void *out, size_t *outSize)
{
    return KESTBufCrypt(in, length, out, outSize);
}

int KESTBufDecrypt(const void *in, size_t length, void *out, size_t *outSize)
{
    return KESTBufCrypt(in, length, out, outSize);
}

// The result may contain zero bytes, and its length is not handed back, so the caller has to keep
// the text's length.
int KESTStrCrypt(const char *text, char *out, size_t size)
{
    if (text == nullptr || out == nullptr) {
        QLIBCLog(LOG_ERR, "%s %s(%d): wrong parameters", QLIB_SOURCE_FILE, __func__, __LINE__);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    size_t length = strlen(text);
    // An equal size is refused too, as one byte must remain for the closing zero: five characters
    // need a size of at least 6.
    if (length >= size) {
        QLIBCLog(LOG_ERR, "%s %s(%d): iLen is not enough!!", QLIB_SOURCE_FILE, __func__, __LINE__);
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return KESTBufCrypt(text, length, out, &size);
}
