/*
 * Upper-cases UTF-8 text by way of UTF-16 and returns the full length in bytes, whether or not it
 * fitted; cbDst 0 only measures. The result is built in its own block, so dst may be src.
 */
#include <cstring>
#include <unicode/ustring.h>

#include "qlib_err.h"
#include "qlib_unicode.h"
#include "unicode_convert.h"

int QLIBCUnicodeUTF8StrUpper(const char *src, char *dst, int cbDst)
{
    QLIB_ARG_CHECK(NULL != src, 0, -1);
    QLIB_ARG_CHECK(0 <= cbDst, cbDst, -1);
    QLIB_ARG_CHECK(0 == cbDst || NULL != dst, cbDst, -1);

    kest::core::Utf16Text upper;
    if (!kest::core::UpperFromUtf8(src, upper)) {
        return -1;
    }
    // At most three UTF-8 bytes per UTF-16 unit (a surrogate pair gives four).
    if (upper.length > (INT32_MAX - 1) / 3) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Five units give 16 bytes: 15 for the text and one for the terminator.
    int32_t capacity = 3 * upper.length + 1;
    char *utf8 = static_cast<char *>(malloc(capacity));
    if (utf8 == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    std::unique_ptr<char, kest::core::FreeDeleter> owner(utf8);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(utf8, capacity, &length, upper.text.get(), upper.length, &status);
    if (U_FAILURE(status)) {
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return -1;
    }
    if (cbDst > 0) {
        // A length of 5 needs cbDst 6. A smaller buffer gets an empty text, never a cut one, and
        // the caller sees a return value not below cbDst.
        if (length < cbDst) {
            memcpy(dst, utf8, static_cast<size_t>(length) + 1);
        } else {
            dst[0] = '\0';
        }
    }
    return length;
}
