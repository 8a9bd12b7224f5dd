/*
 * Passes szSpace to the HA library's KESTHASpaceDelete, or answers -1 without it.
 */
#include "ha_library.h"

int KESTHADlSpaceDelete(const char *szSpace)
{
    return kest::disks::HaBridgeCall<int (*)(const char *)>("KESTHASpaceDelete", -1, szSpace);
}
