/*
 * Passes "/dev/md0" and "a1" to SystemDevicePath and returns its result.
 */
#include "kest_disk.h"
#include "system_device.h"

int KESTDiskSysDevicePathGet(char *szDevPath, size_t cbDevPath)
{
    return kest::disks::SystemDevicePath(szDevPath, cbDevPath, "/dev/md0", "a1");
}
