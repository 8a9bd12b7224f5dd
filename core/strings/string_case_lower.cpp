/*
 * Turns ASCII capitals into small letters, in place or into out when that is given. The size
 * matters only for out and must cover the terminator: "AB" needs 3.
 */
#include <cstring>

#include "qlib_err.h"
#include "qlib_str.h"

char *QLIBCStrCaseLower(char *text, int ignored, char *out, int size)
{
    (void)ignored;
    QLIB_ARG_CHECK(NULL != text, 0, nullptr);
    size_t length = strlen(text);
    if (out != nullptr && (size < 0 || static_cast<size_t>(size) < length + 1)) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    // Only ASCII letters: bytes of UTF-8 sequences stay as they are.
    char *target = out != nullptr ? out : text;
    // The bound includes length itself, so the terminator is copied along.
    for (size_t i = 0; i <= length; ++i) {
        char c = text[i];
        target[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return target;
}
