/*
 * Passes "/dev/md2" and "a3" to SystemDevicePath and returns its result.
 */
#include "kest_disk.h"
#include "system_device.h"

int KESTDiskFirstDataDevicePathGet(char *szDevPath, size_t cbDevPath)
{
    return kest::disks::SystemDevicePath(szDevPath, cbDevPath, "/dev/md2", "a3");
}
