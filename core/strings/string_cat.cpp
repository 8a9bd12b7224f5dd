/*
 * Appends text to a growing heap string whose capacity is kept beside it in *pcbSize. An absent
 * block is started zeroed, a short one is enlarged, and the text is then copied over the old
 * terminator. Growth can move the block, so pointers into it do not outlast a call.
 */
#include <climits>
#include <cstdlib>
#include <cstring>

#include "qlib_err.h"
#include "qlib_str.h"

namespace {
constexpr size_t kStep = 1024;
}

int QLIBCStrCat(char **ppStr, int *pcbSize, const char *text)
{
    QLIB_ARG_CHECK(NULL != ppStr, 0, -1);
    QLIB_ARG_CHECK(NULL != pcbSize, 0, -1);
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    size_t textLength = strlen(text);
    if (*ppStr == nullptr || *pcbSize < 1) {
        // A block without a size is not known to be ours: start a new one.
        size_t bytes = textLength + 1 > kStep ? textLength + 1 : kStep;
        char *fresh = bytes <= INT_MAX ? static_cast<char *>(calloc(1, bytes)) : nullptr;
        if (fresh == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        *ppStr = fresh;
        *pcbSize = static_cast<int>(bytes);
    }
    size_t size = static_cast<size_t>(*pcbSize);
    // Without a terminator inside the block the length equals size, which leaves no room and
    // forces growth.
    size_t length = strnlen(*ppStr, size);
    if (size - length < textLength + 1) {
        // A 1024 byte block holding 1020 characters has 4 bytes left; appending 10 needs 11, so it
        // grows to 2048.
        size_t bytes = size + (textLength + 1 > kStep ? textLength + 1 : kStep);
        // On failure the caller keeps the string as it was.
        char *grown = bytes <= INT_MAX ? static_cast<char *>(realloc(*ppStr, bytes)) : nullptr;
        if (grown == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        *ppStr = grown;
        *pcbSize = static_cast<int>(bytes);
    }
    memcpy(*ppStr + length, text, textLength + 1);
    return 0;
}
