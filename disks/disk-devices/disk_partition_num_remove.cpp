/*
 * Cuts a name or path at its first digit, 0 included: "/dev/sda12" gives "/dev/sda".
 */
#include <cstring>

#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTDiskPartitionNumRemove(const char *szPartPath, char *szDiskPath, int cbDiskPath)
{
    if (szPartPath == nullptr || szDiskPath == nullptr) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    size_t length = strlen(szPartPath);
    // The buffer must hold the whole input and not just the shorter result: "/dev/sda12" needs
    // eleven bytes though nine are written.
    if (cbDiskPath < 1 || static_cast<size_t>(cbDiskPath) < length + 1) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d buffer size of szDiskPath should be longer than string length of "
                 "szPartPath");
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    size_t disk = strcspn(szPartPath, "0123456789");
    memcpy(szDiskPath, szPartPath, disk);
    szDiskPath[disk] = '\0';
    return 0;
}
