#include <string>

#include "accounts/account_euid.h"
#include "kest_ea.h"
#include "path_parts.h"
#include "qlib_err.h"

int EAMkdir(int parentToo, const char *szPath)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szPath, "((void *)0) != szEADirPath", 0, -1);
    // Metadata folders are made as root, whoever asks.
    kest::shares::RootEuid root;
    if (!root.Ok()) {
        QLIB_ERR_SET(QLIB_ERR_MKDIR_FAILED);
        return -1;
    }
    std::string path(szPath);
    if (parentToo) {
        if (path.find('/') == std::string::npos) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        // A folder in "/" has "/" for its parent, which is there.
        if (EAMkdirOne(kest::base::PathFolder(path).c_str()) != 0) {
            return -1;
        }
    }
    return EAMkdirOne(path.c_str());
}
