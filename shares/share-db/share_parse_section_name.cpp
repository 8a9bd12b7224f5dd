/*
 * Takes the name out of a section line, so "[data]" gives "data"; without a "[" the text is read
 * from its start.
 */
#include <cstring>
#include <string>

#include "kest_share.h"
#include "qlib_err.h"

int KESTShareParseSectionName(const char *szLine, char *szBuf, int cbBuf)
{
    if (szLine == nullptr || szBuf == nullptr || cbBuf <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *open = strchr(szLine, '[');
    std::string name(open != nullptr ? open + 1 : szLine);
    if (name.size() >= static_cast<size_t>(cbBuf)) {
        name.resize(static_cast<size_t>(cbBuf) - 1);
    }
    // The cut to the buffer came first: with cbBuf 4, "[data]" gives "dat" and still returns 0.
    size_t close = name.rfind(']');
    if (close != std::string::npos) {
        name.resize(close);
    }
    memcpy(szBuf, name.c_str(), name.size() + 1);
    return 0;
}
