/*
 * Erases the whole device; its old contents are gone afterwards.
 */
#include "mtd_device.h"
#include "updt_mtd.h"

int KESTMTDErasePartition(const char *device)
{
    return kest::updater::WholeDeviceCall(__func__, device, MEMERASE, "erase");
}
