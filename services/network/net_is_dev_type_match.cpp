/*
 * Tells whether an interface is among those QLIBNetGetInterfaceInfo lists for a mode, so one that
 * is down does not match.
 */
#include <cstring>

#include "kest_net_interface.h"
#include "qlib_err.h"

int QLIBNetIsDevTypeMatch(const char *szName, int mode)
{
    if (szName == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    KEST_NET_INTERFACE_INFO records[32];
    memset(records, 0, sizeof records);
    int count = QLIBNetGetInterfaceInfo(records, 32, mode);
    if (count < 0) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        if (strcmp(records[i].szName, szName) == 0) {
            return 1;
        }
    }
    // Set only when the listing worked but lacks the name.
    QLIB_ERR_SET(QLIB_ERR_UNKNOWN_TYPE);
    return 0;
}
