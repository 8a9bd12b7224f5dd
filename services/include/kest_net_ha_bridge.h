#ifndef KEST_SERVICES_NET_HA_BRIDGE_H
#define KEST_SERVICES_NET_HA_BRIDGE_H

// What the interface list asks of the high-availability bridge: whether the
// pair runs, and the name of its heartbeat interface. The built-in answers
// are the bridge's (kest_ha.h); a test's double may take their place.

#include "qlib_defs.h"

typedef struct KEST_NET_HA_BRIDGE {
    int (*pfnIsRunning)(void);                         // 1 when running
    int (*pfnGetHeartbeatIF)(char *szBuf, int cbBuf);  // negative on failure
} KEST_NET_HA_BRIDGE;

QLIB_BEGIN_DECLS

// Replaces the bridge; null restores the built-in one.
void KESTNetHABridgeSet(const KEST_NET_HA_BRIDGE *pBridge);
const KEST_NET_HA_BRIDGE *KESTNetHABridgeGet(void);

QLIB_END_DECLS

#endif
