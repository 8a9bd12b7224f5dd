/*
 * Reads a running disk's SMART values and takes the temperature from attribute 194, or from 190
 * when that is negative. -1 means no reading; 200 is returned as it stands, while 201 becomes 0.
 */
#include "kest_disk.h"
#include "kest_smart.h"
#include "qlib_log.h"

int KESTDiskTemperatureGet(const char *szDevicePath)
{
    if (szDevicePath == nullptr || KESTDiskStateIsRunning(szDevicePath) != 1) {
        return -1;
    }
    unsigned char values[KEST_SMART_BLOCK_SIZE];
    if (SmartDataRead(szDevicePath, values, nullptr) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d read value %s fail", szDevicePath);
        return -1;
    }
    int degrees = KESTSmartctlAttrib194Get(values);
    if (degrees < 0) {
        degrees = KESTSmartctlAttrib190Get(values);
    }
    if (degrees < 0) {
        return -1;
    }
    // No disk runs that hot: the drive reports something else there.
    return degrees > 200 ? 0 : degrees;
}
