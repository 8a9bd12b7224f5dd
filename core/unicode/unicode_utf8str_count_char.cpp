/*
 * Counts code points, not bytes or UTF-16 units: a surrogate pair counts once. Returns -1 on
 * failure.
 */
#include <unicode/ustring.h>

#include "qlib_err.h"
#include "qlib_unicode.h"
#include "unicode_convert.h"

int QLIBCUnicodeUTF8StrCountChar(const char *text)
{
    QLIB_ARG_CHECK(NULL != text, 0, -1);

    kest::core::Utf16Text utf16;
    if (!kest::core::FromUtf8(text, utf16)) {
        return -1;
    }
    return u_countChar32(utf16.text.get(), utf16.length);
}
