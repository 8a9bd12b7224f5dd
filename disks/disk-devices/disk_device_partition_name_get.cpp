/*
 * Builds a partition's bare name from a disk and a positive number: "sda" and 3 give "sda3".
 */
#include <cstdio>
#include <cstring>

#include "disk_name.h"
#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTDiskDevicePartitionNameGet(const char *szDisk, int partNo, char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf <= 0 || szDisk == nullptr || partNo <= 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d out put szPartitionPath can not be NULL and path length can't be zero");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *name = kest::disks::WithoutDevPrefix(szDisk);
    // The name becomes an entry of /dev: one entry, and whole.
    if (!kest::disks::BareNameChecked(name, 31, KEST_CHECK_SITE)) {
        return -1;
    }
    // Only the first eight characters are compared, so whatever begins with "kestboot" is refused.
    if (strncmp(name, "kestboot", 8) == 0) {
        QLIB_LOG(LOG_ERR, "%s:%d we don't generate kestboot partition name here");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // snprintf reports the full length without the terminator, so "sda3" needs five bytes; a
    // buffer of four fails and is emptied rather than left with "sda".
    int length = snprintf(szBuf, static_cast<size_t>(cbBuf), "%s%d", name, partNo);
    if (length < 0 || length >= cbBuf) {
        szBuf[0] = '\0';
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
