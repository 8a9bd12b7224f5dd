#include <fcntl.h>

#include "mtd_device.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "updt_mtd.h"

using kest::updater::MtdDevice;

int KESTMTDErasePartition(const char *device)
{
    if (device == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    MtdDevice mtd(device, O_RDWR);
    mtd_info_user info{};
    if (!kest::updater::OpenWholeDevice(__func__, device, mtd, info)) {
        return -1;
    }
    erase_info_user range{0, info.size};
    if (PlatMtdIoctl(mtd.Fd(), MEMERASE, &range) != 0) {
        int error = errno;
        QLIBCLog(LOG_ERR, "Could not erase MTD device: %s, errno = %d\n", device, error);
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 1, QLIB_ERR_IO));
        return -1;
    }
    return 0;
}
