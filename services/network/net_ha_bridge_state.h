#ifndef KEST_SERVICES_NET_HA_BRIDGE_STATE_H
#define KEST_SERVICES_NET_HA_BRIDGE_STATE_H

#include "kest_net_ha_bridge.h"

namespace kest::services {

// The bridge in use, and the built-in one.
KEST_NET_HA_BRIDGE &HaBridge();
const KEST_NET_HA_BRIDGE &HaBridgeBuiltIn();

}  // namespace kest::services

#endif
