/*
 * Holds the HA bridge in use, which starts as a copy of the built-in one.
 */
#include "net_ha_bridge_state.h"

#include "kest_ha.h"

namespace kest::services {

const KEST_NET_HA_BRIDGE &HaBridgeBuiltIn()
{
    static const KEST_NET_HA_BRIDGE builtIn = {KESTHAIsRunning, KESTHADlGetHeartbeatIF};
    return builtIn;
}

KEST_NET_HA_BRIDGE &HaBridge()
{
    // Made on first use, so it is ready even for a caller that runs during static initialisation.
    static KEST_NET_HA_BRIDGE current = HaBridgeBuiltIn();
    return current;
}

}  // namespace kest::services
