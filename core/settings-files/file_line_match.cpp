/*
 * Tests one line against a pattern, as a substring or anchored at either end, with upper-cased
 * copies of both when case is to be ignored; comment lines match nothing.
 */
#include <string>

#include "file_lines.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_unicode.h"

namespace {

bool UpperCase(std::string &text)
{
    // The call without a buffer measures the result, whose length in UTF-8 may differ from the
    // input's; the second call needs one byte more for the terminator.
    int length = QLIBCUnicodeUTF8StrUpper(text.c_str(), nullptr, 0);
    if (length < 0) {
        return false;
    }
    std::string upper(static_cast<size_t>(length) + 1, '\0');
    if (QLIBCUnicodeUTF8StrUpper(text.c_str(), &upper[0], length + 1) != length) {
        return false;
    }
    upper.resize(static_cast<size_t>(length));
    text.swap(upper);
    return true;
}

}  // namespace

int QLIBCFileLineMatch(const char *szLine, const char *szPattern, int flags)
{
    if (szLine == nullptr || szPattern == nullptr || flags < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    if (kest::core::IsCommentLine(szLine)) {
        return 0;
    }
    std::string line = szLine;
    std::string pattern = szPattern;
    if ((flags & QLIB_FILE_MATCH_NOCASE) && (!UpperCase(line) || !UpperCase(pattern))) {
        return 0;
    }
    if (!(flags & (QLIB_FILE_MATCH_PREFIX | QLIB_FILE_MATCH_SUFFIX))) {
        return line.find(pattern) != std::string::npos ? 1 : 0;
    }
    // With both flags the two ends may overlap: pattern "ab" matches the line "ab".
    if ((flags & QLIB_FILE_MATCH_PREFIX) && line.compare(0, pattern.size(), pattern) != 0) {
        return 0;
    }
    if (flags & QLIB_FILE_MATCH_SUFFIX) {
        // The text is cut at the newline first, or the suffix would be compared with the line end.
        std::string text = line.substr(0, line.find('\n'));
        if (text.size() < pattern.size() ||
            text.compare(text.size() - pattern.size(), pattern.size(), pattern) != 0) {
            return 0;
        }
    }
    return 1;
}
