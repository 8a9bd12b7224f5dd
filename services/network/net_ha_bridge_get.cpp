/*
 * Hands out the shared bridge itself, so a later KESTNetHABridgeSet shows through the pointer.
 */
#include "kest_net_ha_bridge.h"
#include "net_ha_bridge_state.h"

const KEST_NET_HA_BRIDGE *KESTNetHABridgeGet(void)
{
    return &kest::services::HaBridge();
}
