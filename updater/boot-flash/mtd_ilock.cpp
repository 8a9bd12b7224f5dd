/*
 * Locks the whole device when lock is exactly 1; any other value unlocks it.
 */
#include "mtd_device.h"
#include "updt_mtd.h"

int KESTMTDILock(const char *device, int lock)
{
    return kest::updater::WholeDeviceCall(__func__, device, lock == 1 ? MEMLOCK : MEMUNLOCK,
                                          "lock/unlock");
}
