#include <climits>
#include <cstring>
#include <string>

#include "file_lines.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_str.h"

int QLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue, int cbValue,
                         int flags)
{
    if (szFile == nullptr || szKey == nullptr || flags < 0 ||
        (szValue == nullptr && cbValue != 0)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const bool lastWins = (flags & QLIB_FILE_MATCH_LAST) != 0;
    bool found = false;
    std::string winner;  // copied out only once reading is over and it fits
    int read = kest::core::ForEachLine(szFile, [&](const kest::core::LineReader &line) {
        std::string text = line.Text();
        std::string key = text;
        if (!QLIBCFileLineKeyMatch(&key[0], szKey)) {
            return true;
        }
        size_t equals = text.find('=');
        std::string value =
            equals == std::string::npos ? "" : kest::core::WithoutNewline(text.substr(equals + 1));
        if (value.empty()) {
            // A line without a value hides no earlier or later one that has
            // a value when the last one is wanted.
            return lastWins;
        }
        value.resize(static_cast<size_t>(QLIBCStrTrimSpace(&value[0], nullptr)));
        found = true;
        winner = std::move(value);
        return lastWins;
    });
    if (read < 0) {
        return -1;
    }
    if (!found) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return 0;
    }
    // The value's length + 1, which must count in an int.
    const int need = winner.size() < INT_MAX ? static_cast<int>(winner.size()) + 1 : -1;
    if (need < 0 || (szValue != nullptr && need > cbValue)) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    if (szValue != nullptr) {
        memcpy(szValue, winner.c_str(), winner.size() + 1);
    }
    return need;
}
