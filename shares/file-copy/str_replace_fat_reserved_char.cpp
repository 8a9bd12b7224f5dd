/*
 * Replaces each character FAT reserves in the last component with "-", so "/a/x:y" becomes
 * "/a/x-y"; the folders stay as they are. Different names can end up equal, as "x:y" and "x?y" do.
 */
#include <cstring>
#include <string>

#include "kest_file_copy.h"
#include "path_parts.h"
#include "qlib_err.h"

int KESTStrReplaceFATReservedChar(const char *szPath, char *szOut, int cbOut)
{
    if (szPath == nullptr || szOut == nullptr || cbOut <= 0 || szPath[0] != '/' ||
        strcmp(szPath, "/") == 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string path(szPath);
    std::string name = kest::base::PathName(path);
    for (char &c : name) {
        // strchr also finds the string's terminating NUL, hence the second test.
        if (strchr("\n\r\"*/:<>?\\|", c) != nullptr && c != '\0') {
            c = '-';
        }
    }
    std::string result = kest::base::PathUpToName(path) + name;
    if (result.size() >= static_cast<size_t>(cbOut)) {
        QLIB_ERR_SET(QLIB_ERR_PATH_TOO_LONG);
        return -1;
    }
    memcpy(szOut, result.c_str(), result.size() + 1);
    return 0;
}
