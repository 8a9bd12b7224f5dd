/*
 * Builds printf-style text in a heap buffer of fitting size. QLIBCStrGet allocates a first buffer
 * and lets QLIBIStrVFormat fill it; when the text is too long, that call enlarges the buffer and
 * asks for another pass. The result is released with QLIBCStrFree.
 */
#include <cstdio>
#include <cstdlib>

#include "qlib_err.h"
#include "qlib_mem.h"
#include "qlib_str.h"

namespace {
constexpr size_t kFirstBuffer = 256;
}

// Returns 0 when the text is complete, 1 when the buffer has grown and must be formatted again,
// and -1 on failure. A failed format or growth leaves *pszNew null, with nothing for the caller to
// free.
int QLIBIStrVFormat(char **pszNew, size_t *pcbAlloc, int *pcchLen, const char *format, va_list args)
{
    QLIB_ARG_CHECK_TEXT(NULL != pszNew, "((void *)0) != pszNew", 0, -1);
    QLIB_ARG_CHECK_TEXT(NULL != *pszNew, "((void *)0) != *pszNew", 0, -1);
    QLIB_ARG_CHECK_TEXT(NULL != pcbAlloc, "((void *)0) != pcbAlloc", 0, -1);
    QLIB_ARG_CHECK_TEXT(0 != *pcbAlloc, "0 != *pcbAlloc", 0, -1);
    QLIB_ARG_CHECK_TEXT(NULL != format, "NULL != format", 0, -1);

    int length = vsnprintf(*pszNew, *pcbAlloc, format, args);
    if (length < 0) {
        free(*pszNew);
        *pszNew = nullptr;
        *pcbAlloc = 0;
        QLIB_ERR_SET(QLIB_ERR_FORMAT_FAILED);
        return -1;
    }
    if (pcchLen != nullptr) {
        *pcchLen = length;
    }
    // Equality is not enough: 256 characters in 256 bytes lack the terminator and need 257.
    if (static_cast<size_t>(length) < *pcbAlloc) {
        return 0;
    }
    size_t needed = static_cast<size_t>(length) + 1;
    *pszNew = static_cast<char *>(QLIBCReallocOrFree(*pszNew, needed));
    if (*pszNew == nullptr) {
        *pcbAlloc = 0;
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    *pcbAlloc = needed;
    return 1;
}

char *QLIBCStrGet(const char *format, ...)
{
    QLIB_ARG_CHECK_TEXT(NULL != format, "((void *)0) != format", 0, nullptr);

    size_t size = kFirstBuffer;
    char *text = static_cast<char *>(malloc(size));
    if (text == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // The second pass formats into a buffer of exactly the reported length.
    for (int pass = 0; pass < 2; ++pass) {
        // vsnprintf uses the argument list up, so each pass starts its own.
        va_list args;
        va_start(args, format);
        int result = QLIBIStrVFormat(&text, &size, nullptr, format, args);
        va_end(args);
        if (result <= 0) {
            return result == 0 ? text : nullptr;
        }
    }
    free(text);
    QLIB_ERR_SET(QLIB_ERR_FORMAT_FAILED);
    return nullptr;
}

void QLIBCStrFree(char *str)
{
    free(str);
}
