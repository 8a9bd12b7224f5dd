#include <cerrno>
#include <dirent.h>

#include "kest_file_copy.h"
#include "plat_vendor_file.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTBackupCleanDirArchiveBit(const char *szDir)
{
    if (szDir == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    DIR *dir = opendir(szDir);
    if (dir == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d opendir() failed!! szDir=[%s], errno=[%d/%m]", szDir, errno);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int fd = dirfd(dir);
    if (fd < 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Fail to get the file descriptor associated with the directory stream (%s), "
                 "errno=[%d/%m]",
                 szDir, errno);
        closedir(dir);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    PlatSmbFcntl(fd, F_CLEARSMB_ARCHIVE);
    closedir(dir);
    return 0;
}
