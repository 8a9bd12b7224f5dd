/*
 * Finds a line by pattern and hands it over as text without its newline, returning the size it
 * needs with the terminator, 0 when no line matches, or -1 on failure.
 */
#include <cstring>
#include <string>

#include "file_lines.h"
#include "qlib_err.h"
#include "qlib_file.h"

int QLIBCFileGetLine(const char *szFile, const char *szPattern, char *szBuf, int cbBuf, int flags)
{
    if (szFile == nullptr || szPattern == nullptr || szBuf == nullptr || cbBuf <= 0 || flags < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int found = 0;
    int read = kest::core::ForEachLine(szFile, [&](const kest::core::LineReader &line) {
        std::string text = line.Text();
        if (!QLIBCFileLineMatch(text.c_str(), szPattern, flags)) {
            return true;
        }
        text = kest::core::WithoutNewline(text);
        found = static_cast<int>(text.size()) + 1;
        memset(szBuf, 0, static_cast<size_t>(cbBuf));
        // A line that does not fit leaves the buffer zeroed: "abc" makes found 4, so with cbBuf 3
        // the call ends in -1.
        if (found <= cbBuf) {
            memcpy(szBuf, text.c_str(), text.size() + 1);
        }
        // Going on after a match lets a later one overwrite it.
        return (flags & QLIB_FILE_MATCH_LAST) != 0;
    });
    if (read < 0) {
        return -1;
    }
    if (found == 0) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return 0;
    }
    if (found > cbBuf) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return found;
}
