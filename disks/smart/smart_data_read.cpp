/*
 * Reads a disk's S.M.A.R.T. values block and, on request, its thresholds block. One descriptor
 * serves all the commands and is closed when disk goes out of scope, whichever return is taken.
 * The command function is picked from the path once, so the retry after enabling uses the same
 * one.
 */
#include "kest_smart.h"
#include "qlib_log.h"
#include "smart_commands.h"
#include "smart_device.h"

int SmartDataRead(const char *szDevicePath, unsigned char *pValues, unsigned char *pThresholds)
{
    if (szDevicePath == nullptr || pValues == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) Bad parameter");
        return -1;
    }
    kest::disks::SmartDevice disk(szDevicePath);
    if (!disk.IsOpen()) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) open device %s fail", szDevicePath);
        return -1;
    }
    KEST_SMART_INTERFACE interface = KESTSmartctlInterfaceGet(szDevicePath);
    // A disk with S.M.A.R.T. off refuses the read: switched on, it is asked
    // once more.
    if (interface(disk.Fd(), KEST_SMART_CMD_READ_VALUES, pValues) != 0) {
        if (KESTSmartctlEnable(szDevicePath, disk.Fd()) != 0) {
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d) enable smart %s fail", szDevicePath);
            return -1;
        }
        if (interface(disk.Fd(), KEST_SMART_CMD_READ_VALUES, pValues) != 0) {
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d) read value %s fail", szDevicePath);
            return -1;
        }
    }
    // A null pThresholds skips this read. A block that arrives but fails its checksum counts as a
    // failed read.
    if (pThresholds != nullptr &&
        (interface(disk.Fd(), KEST_SMART_CMD_READ_THRESHOLDS, pThresholds) != 0 ||
         !kest::disks::BlockSumIsZero(pThresholds))) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) read threshhold %s fail", szDevicePath);
        return -1;
    }
    return 0;
}
