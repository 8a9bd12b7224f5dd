/*
 * Looks up one key by loading its whole section into a temporary hash, copying the value into the
 * caller's buffer and freeing the hash.
 */
#include <cstdio>

#include "file_lines.h"
#include "qlib_err.h"
#include "qlib_file.h"

int QLIBCFileGetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                             char *szValue, int cbValue)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szFile, "((void *)0) != szFile", 0, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != szSection, "((void *)0) != szSection", 0, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != szKey, "((void *)0) != szKey", 0, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != szValue, "((void *)0) != szValue", 0, -1);
    QLIB_ARG_CHECK(0 < cbValue, cbValue, -1);

    QLIBSZHASH *hash = kest::core::ReadSection(szFile, szSection);
    if (hash == nullptr) {
        return -1;
    }
    int result = 0;
    const char *value = QLIBCSzHashGetValue(hash, szKey);
    if (value == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        result = -1;
    } else {
        // snprintf ends the text within cbValue and cuts what does not fit: with cbValue 4,
        // "abcdef" becomes "abc" and the result is still 0.
        snprintf(szValue, static_cast<size_t>(cbValue), "%s", value);
    }
    QLIBCSzHashFree(hash);
    return result;
}
