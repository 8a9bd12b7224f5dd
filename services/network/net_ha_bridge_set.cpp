/*
 * Copies the caller's bridge into the shared one, with null bringing the built-in back.
 */
#include "kest_net_ha_bridge.h"
#include "net_ha_bridge_state.h"

void KESTNetHABridgeSet(const KEST_NET_HA_BRIDGE *pBridge)
{
    kest::services::HaBridge() = pBridge != nullptr ? *pBridge : kest::services::HaBridgeBuiltIn();
}
