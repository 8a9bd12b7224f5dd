#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "file-copy/file_tool.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_folder.h"

int ShareSetDestFolder(const char *szPath, int blKeep, mode_t mode)
{
    using namespace kest::shares;
    if (szPath == nullptr || szPath[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    struct stat st;
    if (stat(szPath, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (blKeep) {
            return 0;
        }
        if (FileToolRun(kRm, {"-Rf", szPath}) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to rmdir : %s", szPath);
            QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
            return -1;
        }
    }
    if (mkdir(szPath, mode) != 0) {
        int err = errno;
        QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir : %s , reason=%s", szPath, strerror(err));
        QLIB_ERR_SET(err == ENOSPC ? QLIB_ERR_NO_SPACE : QLIB_ERR_MKDIR_FAILED);
        return -1;
    }
    return 0;
}
