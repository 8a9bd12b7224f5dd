#include <cstring>
#include <vector>

#include "file_lines.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_str.h"

int QLIBCFileLineKeyMatch(char *szLine, const char *szKey)
{
    if (szLine == nullptr || szKey == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    if (kest::core::IsCommentLine(szLine)) {
        return 0;
    }
    // The line keeps its key text as written (a writer puts it back); the
    // comparison is made on a trimmed copy.
    char *equals = strchr(szLine, '=');
    if (equals != nullptr) {
        *equals = '\0';
    }
    std::vector<char> key(strlen(szLine) + 1);
    if (QLIBCStrTrimSpace(szLine, key.data()) < 0) {
        return 0;
    }
    return strcmp(key.data(), szKey) == 0 ? 1 : 0;
}
