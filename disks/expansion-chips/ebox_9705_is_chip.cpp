/*
 * Matches "9705" anywhere in the device id; null gives 0.
 */
#include <cstring>

#include "kest_ebox.h"

int KESTEBox9705IsChip(const char *szDeviceId)
{
    return szDeviceId != nullptr && strstr(szDeviceId, "9705") != nullptr ? 1 : 0;
}
