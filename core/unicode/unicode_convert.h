#ifndef KEST_CORE_UNICODE_CONVERT_H
#define KEST_CORE_UNICODE_CONVERT_H

// The conversions the UTF-8 helpers share. Each sets the error state itself
// (QLIB_ERR_OUT_OF_MEMORY out of memory, QLIB_ERR_GENERAL a conversion ICU refused, invalid UTF-8
// included) and returns false.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unicode/ustring.h>

#include "qlib_err.h"
#include "qlib_unicode_icu.h"

namespace kest::core {

struct FreeDeleter {
    void operator()(void *p) const { free(p); }
};
// UTF-16 text in a malloc'ed block, as QLIBIUnicodeUTF16StrUpper grows it.
using Utf16Buffer = std::unique_ptr<UChar, FreeDeleter>;

struct Utf16Text {
    Utf16Buffer text;
    int32_t length = 0;
};

inline bool FromUtf8(const char *utf8, Utf16Text &out)
{
    // A UTF-8 byte never yields more than one UTF-16 unit.
    size_t bytes = strlen(utf8);
    if (bytes >= INT32_MAX) {
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return false;
    }
    int32_t capacity = static_cast<int32_t>(bytes) + 1;
    out.text.reset(static_cast<UChar *>(malloc(sizeof(UChar) * capacity)));
    if (!out.text) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(out.text.get(), capacity, &out.length, utf8, -1, &status);
    if (U_FAILURE(status)) {
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return false;
    }
    return true;
}

// The upper-cased form of a UTF-8 text in UTF-16.
inline bool UpperFromUtf8(const char *utf8, Utf16Text &out)
{
    Utf16Text source;
    if (!FromUtf8(utf8, source)) {
        return false;
    }
    // Full case mapping can lengthen a text (a sharp s becomes SS); the first
    // guess is generous and the helper grows the buffer beyond it when needed.
    int32_t capacity = 2 * source.length + 1;
    UChar *upper = static_cast<UChar *>(malloc(sizeof(UChar) * capacity));
    if (upper == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    int length = QLIBIUnicodeUTF16StrUpper(source.text.get(), &upper, capacity);
    out.text.reset(upper);
    if (length < 0) {
        return false;
    }
    out.length = length;
    return true;
}

}  // namespace kest::core

#endif
