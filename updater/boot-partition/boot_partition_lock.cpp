/*
 * Both calls go to KESTBootLock: mode 1 takes and mounts, mode 0 gives back.
 */
#include "updt_boot.h"

int KESTBootPartitionUnlock(void)
{
    return KESTBootLock(KEST_BOOT_DEVICE, 1);
}

int KESTBootPartitionLock(void)
{
    return KESTBootLock(KEST_BOOT_DEVICE, 0);
}
