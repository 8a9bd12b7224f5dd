/*
 * Tells whether the DNS name this machine would have in a realm already belongs to another
 * machine. It resolves the NetBIOS name joined to the realm and compares the resolved addresses
 * with those of the local interfaces. One match gives 0, no match gives 1, and a failure to read
 * the own name or the interfaces gives -1.
 */
#include <string>

#include "kest_net_interface.h"
#include "kest_net_probe.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "wini.h"

int CheckDNSHostConflict(const char *szRealm)
{
    QLIB_ARG_CHECK(NULL != szRealm, 0, -1);
    char name[256];
    if (WINIGetNetbiosName(name, sizeof name) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d can't get HostName");
        return -1;
    }
    std::string fqdn = std::string(name) + "." + szRealm;
    KEST_NET_HOST_ADDR resolved[20];
    int nResolved = QLIBNetGetHostAddr(fqdn.c_str(), resolved, 20, 0);
    // A failed lookup counts like a missing record: no conflict is reported.
    if (nResolved <= 0) {
        return 0;
    }
    KEST_NET_INTERFACE_INFO interfaces[32];
    int nInterfaces = QLIBNetGetInterfaceInfo(interfaces, 32, KEST_NET_IF_ADDRESSED);
    if (nInterfaces <= 0) {
        QLIB_LOG(LOG_ERR, "%s:%d No net interface found.\n");
        return -1;
    }
    for (int i = 0; i < nInterfaces && i < 32; ++i) {
        char address[64] = "";
        if (KESTILnxGetIP(&interfaces[i], address, sizeof address) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d %s(%d) KESTILnxGetIP failed.(%X)", __func__, __LINE__,
                     QLIBCErrGet());
            return -1;
        }
        for (int j = 0; j < nResolved && j < 20; ++j) {
            if (address == std::string(resolved[j].szAddr)) {
                return 0;
            }
        }
    }
    QLIB_LOG(LOG_ERR, "%s:%d DNS server exist [%s] record, but it seems like an another client",
             fqdn.c_str());
    return 1;
}
