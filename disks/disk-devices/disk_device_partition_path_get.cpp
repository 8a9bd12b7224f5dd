/*
 * Puts "/dev/" before the name that KESTDiskDevicePartitionNameGet builds, so that method's
 * refusals apply here too.
 */
#include <cstdio>

#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTDiskDevicePartitionPathGet(const char *szDisk, int partNo, char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf <= 0 || szDisk == nullptr || partNo <= 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d out put szPartitionPath can not be NULL and path length can't be zero");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The composed name must fit here with its terminator, so one over 31 characters fails in the
    // call below.
    char name[32];
    if (KESTDiskDevicePartitionNameGet(szDisk, partNo, name, sizeof name) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to get device partition name");
        return -1;
    }
    int length = snprintf(szBuf, static_cast<size_t>(cbBuf), "%s/%s", "/dev", name);
    if (length < 0 || length >= cbBuf) {
        szBuf[0] = '\0';
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
