/*
 * Looks up an interface's IPv4 setting in its configuration files rather than asking the kernel.
 * Returns 1 with the address, 0 for a device type that carries none, or -1; after the argument
 * check, the last two leave an empty string.
 */
#include <cstdio>
#include <syslog.h>

#include "kest_net_interface.h"
#include "net_names.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

int KESTILnxGetIP(const KEST_NET_INTERFACE_INFO *pInterface, char *szOut, int cbOut)
{
    if (pInterface == nullptr || szOut == nullptr || cbOut <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *name = pInterface->szName;
    // The name becomes part of a file path below, so it is checked before any use.
    if (!kest::services::NetNameIsSafe(name, sizeof pInterface->szName, KEST_CHECK_SITE)) {
        szOut[0] = '\0';
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (QLIBNetIsDevTypeMatch(name, KEST_NET_IF_ADDRESSED) != 1) {
        szOut[0] = '\0';
        return 0;
    }
    char path[64];
    // BlKESTLnxIsDHCP also gives 0 when it fails, so the ifcfg file is then the one read.
    snprintf(path, sizeof path,
             BlKESTLnxIsDHCP(name) ? KEST_NET_DHCPC_FORMAT : KEST_NET_IFCFG_FORMAT, name);
    if (QLIBCFileGetKeyValue(path, "IPADDR", szOut, cbOut, 0) > 0) {
        return 1;
    }
    szOut[0] = '\0';
    QLIB_LOG(LOG_ERR, "%s:%d Failed to QLIBCFileGetKeyValue(IPADDR) kesterr=[0x%04X]",
             QLIBCErrGet());
    return -1;
}
