/*
 * Tells whether an interface belongs to a bridge by looking for its brport entry in sysfs, which
 * the kernel makes for bridge members.
 */
#include <string>
#include <unistd.h>

#include "kest_net_interface.h"
#include "path_name.h"
#include "qlib_err.h"

int QLIBNetIsBridgePort(const char *szName)
{
    // An interface name, never a way out of /sys/class/net.
    if (!kest::core::CheckPathComponent(szName, kest::core::kPathComponentMax,
                                        QLIB_ERR_BAD_PARAMETER, KEST_CHECK_SITE)) {
        // A refused name gets the same answer as an interface outside a bridge.
        return 0;
    }
    std::string port = std::string("/sys/class/net/") + szName + "/brport";
    return access(port.c_str(), R_OK) == 0 ? 1 : 0;
}
