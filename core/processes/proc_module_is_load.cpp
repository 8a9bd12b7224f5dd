/*
 * Tells whether a kernel module is present by looking for its directory under /sys/module: 1 if it
 * is there, 0 if not, -1 on bad input or a failed check.
 */
#include "qlib_proc.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "path_name.h"
#include "qlib_err.h"

int QLIBCProcModuleIsLoad(const char *szModule)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szModule && '\0' != *szModule,
                        "((void *)0) != szModule && *szModule", 0, -1);
    // One entry of /sys/module, never /sys/module itself or a way out of it.
    if (!kest::core::CheckPathComponent(szModule, kest::core::kPathComponentMax,
                                        QLIB_ERR_BAD_PARAMETER, KEST_CHECK_SITE)) {
        return -1;
    }
    std::string path = std::string("/sys/module/") + szModule;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        // Only a missing entry means not loaded; other errors, such as EACCES, must not read as 0.
        if (errno == ENOENT) {
            return 0;
        }
        QLIB_ERR_SET(QLIB_ERR_STAT_FAILED);
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        QLIB_ERR_SET(QLIB_ERR_NOT_A_DIRECTORY);
        return -1;
    }
    return 1;
}
