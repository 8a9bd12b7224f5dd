#include <cstring>
#include <string>
#include <unistd.h>

#include "kest_net_interface.h"

int QLIBNetIsBridgePort(const char *szName)
{
    // An interface name, never a way out of /sys/class/net.
    if (szName == nullptr || szName[0] == '\0' || strchr(szName, '/') != nullptr ||
        strcmp(szName, ".") == 0 || strcmp(szName, "..") == 0) {
        return 0;
    }
    std::string port = std::string("/sys/class/net/") + szName + "/brport";
    return access(port.c_str(), R_OK) == 0 ? 1 : 0;
}
