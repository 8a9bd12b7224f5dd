#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "kest_file_copy.h"
#include "plat_vendor_file.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTBackupCleanFileArchiveBit(const char *szFile)
{
    if (szFile == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int fd = open(szFile, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d open() failed!! szFile=[%s], errno=[%d/%m]", szFile, errno);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    PlatSmbFcntl(fd, F_CLEARSMB_ARCHIVE);
    close(fd);
    return 0;
}
