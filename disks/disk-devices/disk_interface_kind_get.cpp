/*
 * Answers KEST_DISK_INTERFACE_ATA on every call, without looking at a device.
 */
#include "kest_disk.h"

int KESTDiskInterfaceKindGet(void)
{
    return KEST_DISK_INTERFACE_ATA;
}
