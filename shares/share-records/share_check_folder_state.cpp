#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "kest_share.h"
#include "qlib_err.h"

int KESTShareCheckFolderState(const char *szPath)
{
    if (szPath == nullptr || strlen(szPath) <= 1 || szPath[0] != '/') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    struct stat st;
    if (stat(szPath, &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return 0;
        }
        QLIB_ERR_SET(QLIB_ERR_STAT_FAILED);
        return -1;
    }
    return S_ISDIR(st.st_mode) ? 1 : 0;
}
