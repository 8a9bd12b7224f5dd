/*
 * Matches the number anywhere in the id; a null id gives 0.
 */
#include <cstring>

#include "kest_ebox.h"

int KESTEBox3xxxIsChip(const char *szDeviceId)
{
    return szDeviceId != nullptr &&
                   (strstr(szDeviceId, "3726") != nullptr || strstr(szDeviceId, "3826") != nullptr)
               ? 1
               : 0;
}
