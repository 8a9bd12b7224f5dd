/*
 * Forwards to KESTHAGetPartitionSize; the uint64_t{0} matches its 64-bit result.
 */
#include "ha_library.h"

uint64_t KESTHADlGetPartitionSize(const char *szDevice, int kind)
{
    return kest::disks::HaBridgeCall<uint64_t (*)(const char *, int)>("KESTHAGetPartitionSize",
                                                                      uint64_t{0}, szDevice, kind);
}
