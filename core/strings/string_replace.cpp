/*
 * Replaces the first match of pattern, in text or into out, and returns 1. Without a match it
 * returns 0 and writes nothing, not even to out. Removing is replacing by an empty text.
 */
#include <cstring>
#include <new>
#include <string>

#include "qlib_err.h"
#include "qlib_str.h"

int QLIBCStrReplace(char *text, const char *pattern, const char *replacement, char *out, int size)
{
    QLIB_ARG_CHECK(NULL != text, 0, -1);
    QLIB_ARG_CHECK(NULL != pattern, 0, -1);
    QLIB_ARG_CHECK(NULL != replacement, 0, -1);

    size_t textLength = strlen(text);
    size_t patternLength = strlen(pattern);
    size_t replacementLength = strlen(replacement);
    // Signed, because the pattern may be longer than the text: 2 characters less a pattern of 4
    // give -1. The room is checked before the search, so a small size fails even without a match.
    long long needed = static_cast<long long>(textLength + replacementLength) -
                       static_cast<long long>(patternLength) + 1;
    if (size < needed) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    // An empty pattern matches at the start, which puts the replacement in front.
    const char *found = strstr(text, pattern);
    if (found == nullptr) {
        return 0;
    }
    try {
        // Built apart: out may be text itself or overlap it.
        std::string result(text, static_cast<size_t>(found - text));
        result += replacement;
        result += found + patternLength;
        memcpy(out != nullptr ? out : text, result.c_str(), result.size() + 1);
    } catch (const std::bad_alloc &) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    return 1;
}

int QLIBCStrRemove(char *text, const char *pattern, char *out, int size)
{
    return QLIBCStrReplace(text, pattern, "", out, size);
}
