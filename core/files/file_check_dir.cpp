/*
 * Tells whether an absolute path leads to a directory, links followed.
 */
#include <cstring>
#include <sys/stat.h>

#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

int QLIBCFileCheckDir(const char *szPath)
{
    // The root "/" is refused too, its length being 1.
    if (szPath == nullptr || szPath[0] != '/' || strlen(szPath) <= 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d Parameters error. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return 0;
    }
    struct stat st;
    return stat(szPath, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}
