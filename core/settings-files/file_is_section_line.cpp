/*
 * Tells whether a line begins with "[" and, trailing whitespace aside, ends with "]", so "[a]
 * \r\n" counts and a lone "[" does not.
 */
#include <cctype>

#include "qlib_err.h"
#include "qlib_file.h"

int QLIBCFileIsSectionLine(const char *szLine, size_t cbLine)
{
    if (szLine == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    if (cbLine == 0 || szLine[0] != '[') {
        return 0;
    }
    size_t end = cbLine;
    while (end > 0 && isspace(static_cast<unsigned char>(szLine[end - 1]))) {
        --end;
    }
    return end > 0 && szLine[end - 1] == ']' ? 1 : 0;
}
