/*
 * Unlocks the whole device, by way of KESTMTDILock with 0.
 */
#include "updt_mtd.h"

int KESTMTDUnlock(const char *device)
{
    return KESTMTDILock(device, 0);
}
