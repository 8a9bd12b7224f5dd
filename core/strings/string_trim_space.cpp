/*
 * Strips blanks from both ends and then one pair of enclosing double quotes. The result goes to
 * out or back into text, and its length is returned.
 */
#include <cstdint>
#include <cstring>

#include "qlib_err.h"
#include "qlib_str.h"

int QLIBIStrIsSpace(int c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

int QLIBCStrTrimSpace(char *text, char *out)
{
    QLIB_ARG_CHECK(NULL != text, 0, -1);
    size_t length = strlen(text);
    auto at = reinterpret_cast<uintptr_t>(out);
    auto start = reinterpret_cast<uintptr_t>(text);
    // Into itself from the start is in place; anywhere else inside would
    // overwrite what is still to be read.
    QLIB_ARG_CHECK(NULL == out || at <= start || at > start + length, 0, -1);

    size_t first = 0;
    size_t end = length;
    while (first < end && QLIBIStrIsSpace(static_cast<unsigned char>(text[first]))) {
        ++first;
    }
    while (end > first && QLIBIStrIsSpace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    // Two characters are required, so a lone quote is not taken for a pair. Blanks inside the
    // quotes stay.
    if (end - first >= 2 && text[first] == '"' && text[end - 1] == '"') {
        ++first;
        --end;
    }
    char *target = out != nullptr ? out : text;
    // The ranges overlap when trimming in place, hence memmove.
    memmove(target, text + first, end - first);
    target[end - first] = '\0';
    return static_cast<int>(end - first);
}
