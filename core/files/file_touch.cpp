/*
 * Ensures a file exists at a path; one already there keeps its times.
 */
#include <fcntl.h>
#include <unistd.h>

#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

int QLIBCFileTouch(const char *szPath)
{
    if (szPath == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (QLIBCFileExist(szPath)) {
        return 0;
    }
    // Without O_EXCL, a file that appears after the check is simply opened, which still counts as
    // success.
    int fd = open(szPath, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d file exist: %s, errno=%m", szPath);
        return -1;
    }
    close(fd);
    return 0;
}
