/*
 * Tells whether a line is the header of the named section: the exact name in brackets with nothing
 * but whitespace after it.
 */
#include <cctype>
#include <cstring>

#include "qlib_err.h"
#include "qlib_file.h"

int QLIBCFileMatchSection(const char *szLine, size_t cbLine, const char *szSection)
{
    if (szLine == nullptr || szSection == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    size_t name = strlen(szSection);
    // The length test comes first so that both brackets can be read: "net" needs at least 5 bytes.
    if (cbLine < name + 2 || szLine[0] != '[' || memcmp(szLine + 1, szSection, name) != 0 ||
        szLine[name + 1] != ']') {
        return 0;
    }
    for (size_t i = name + 2; i < cbLine; ++i) {
        if (!isspace(static_cast<unsigned char>(szLine[i]))) {
            return 0;
        }
    }
    return 1;
}
