#include <cerrno>

#include "kest_file_copy.h"
#include "metadata/ea_place.h"
#include "plat_vendor_file.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTBackupCleanFileArchiveBit(const char *szFile)
{
    if (szFile == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The file itself, never through a link nor a FIFO or device opened.
    kest::shares::ea::HeldEntry file;
    if (!file.Open(szFile)) {
        QLIB_LOG(LOG_ERR, "%s:%d open() failed!! szFile=[%s], errno=[%d/%m]", szFile, errno);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    // A file with a second name keeps its bit: the next backup takes it again.
    if (file.ChangedForItself(szFile)) {
        PlatSmbFcntl(file.Fd(), F_CLEARSMB_ARCHIVE);
    }
    return 0;
}
