/*
 * Cuts the caller's list down to the interfaces that QLIBNetGetInterfaceInfo reports for
 * KEST_NET_IF_ADDRESSED and returns how many names are left.
 */
#include "kest_net_interface.h"
#include "qlib_err.h"
#include "wini_adv_conf.h"

int WINICheckNic(PQLIBSZLIST *ppList)
{
    QLIB_ARG_CHECK(NULL != ppList && NULL != *ppList, 0, -1);
    KEST_NET_INTERFACE_INFO interfaces[32];
    int count = QLIBNetGetInterfaceInfo(interfaces, 32, KEST_NET_IF_ADDRESSED);
    if (count < 0) {
        return -1;
    }
    PQLIBSZLIST names = QLIBCSzListAlloc(512);
    if (names == nullptr) {
        return -1;
    }
    int rc = 0;
    // The array has 32 places, so a larger count must not carry the loop past them.
    for (int i = 0; i < count && i < 32 && rc == 0; ++i) {
        rc = QLIBCSzListPush(&names, interfaces[i].szName) < 0 ? -1 : 0;
    }
    if (rc == 0 && QLIBCSzListAnd(ppList, names, 0) == nullptr) {
        rc = -1;
    }
    QLIBCSzListFree(names);
    return rc == 0 ? QLIBCSzListCount(*ppList) : -1;
}
