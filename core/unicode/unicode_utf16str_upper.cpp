/*
 * Upper-cases UTF-16 text by the collation locale into the caller's heap buffer, which may be
 * replaced by a larger one. Returns the length without the terminator, or -1.
 */
#include <unicode/ustring.h>

#include "qlib_err.h"
#include "qlib_mem.h"
#include "qlib_unicode.h"
#include "qlib_unicode_icu.h"

int QLIBIUnicodeUTF16StrUpper(const UChar *src, UChar **ppDst, int cchDst)
{
    QLIB_ARG_CHECK(NULL != src, 0, -1);
    QLIB_ARG_CHECK(NULL != ppDst, 0, -1);
    QLIB_ARG_CHECK(NULL != *ppDst, 0, -1);
    QLIB_ARG_CHECK(0 < cchDst, cchDst, -1);

    const char *locale = nullptr;
    if (QLIBIUnicodeGetLocale(0, &locale) < 0) {
        return -1;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = u_strToUpper(*ppDst, cchDst, src, -1, locale, &status);
        // A result that exactly fills the buffer has no terminator: grow for it too.
        if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING) {
            if (attempt > 0) {
                break;
            }
            // ICU reports the full length even when it does not fit: 7 units in a buffer of 7 lack
            // a terminator, so the second pass gets 8.
            cchDst = length + 1;
            *ppDst = static_cast<UChar *>(QLIBCReallocOrFree(*ppDst, sizeof(UChar) * cchDst));
            // The caller's pointer is null on this return, so it must not be used afterwards.
            if (*ppDst == nullptr) {
                QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
                return -1;
            }
            continue;
        }
        if (U_FAILURE(status)) {
            break;
        }
        return length;
    }
    QLIB_ERR_SET(QLIB_ERR_GENERAL);
    return -1;
}
