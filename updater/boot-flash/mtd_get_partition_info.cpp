/*
 * Reads the flash directory entry by entry up to the first whose name starts with 0xFF, as erased
 * flash reads, and returns how many came before it. Without a buffer it only counts, so a caller
 * can size its memory from *bytes and call again to fetch the entries.
 */
#include <cstring>
#include <fcntl.h>

#include "mtd_device.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "updt_mtd.h"

using kest::updater::MtdDevice;

int KESTMTDGetPartitionInfo(const char *device, void *buffer, int size, int *bytes)
{
    // Buffer and size must agree: a null buffer goes with size 0 only.
    if (device == nullptr || bytes == nullptr || (buffer != nullptr && size <= 0) ||
        (buffer == nullptr && size != 0)) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    MtdDevice mtd(device, O_RDONLY);
    if (!mtd.IsOpen()) {
        int error = errno;
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): fail to open mtd device, errno = %d", error);
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 1, QLIB_ERR_OPEN_FAILED));
        return -1;
    }
    int count = 0;
    for (;;) {
        FIS_DIR_ENTRY entry;
        memset(&entry, 0, sizeof entry);
        // A short read sets no errno, so a stale value would otherwise reach the log.
        errno = 0;
        if (PlatMtdRead(mtd.Fd(), &entry, sizeof entry) != static_cast<ssize_t>(sizeof entry)) {
            int error = errno;
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d): failed to read from %s(errno = %d)", device, error);
            QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
            return -1;
        }
        if (static_cast<unsigned char>(entry.name[0]) == 0xFF) {
            break;
        }
        if (buffer != nullptr) {
            // Checked before each copy: with room for two entries the third fails, the first two
            // already copied and *bytes not set.
            if ((count + 1) * sizeof entry > static_cast<size_t>(size)) {
                QLIB_LOG_FUNC(LOG_ERR, "%s(%d): not enough memory");
                QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
                return -1;
            }
            memcpy(static_cast<char *>(buffer) + count * sizeof entry, &entry, sizeof entry);
        }
        ++count;
    }
    *bytes = count * static_cast<int>(sizeof(FIS_DIR_ENTRY));
    return count;
}
