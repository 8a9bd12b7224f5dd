/*
 * Keeps one changeable table of bridge callbacks for the process; it starts as a copy of the
 * constant built-in table, whose callbacks return 0 and -1.
 */
#include "net_ha_bridge_state.h"

namespace kest::services {

namespace {

int NotRunning()
{
    return 0;
}

int NoHeartbeat(char *, int)
{
    return -1;
}

}  // namespace

const KEST_NET_HA_BRIDGE &HaBridgeBuiltIn()
{
    static const KEST_NET_HA_BRIDGE builtIn = {NotRunning, NoHeartbeat};
    return builtIn;
}

KEST_NET_HA_BRIDGE &HaBridge()
{
    static KEST_NET_HA_BRIDGE current = HaBridgeBuiltIn();
    return current;
}

}  // namespace kest::services
