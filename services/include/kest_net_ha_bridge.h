#ifndef KEST_NET_HA_BRIDGE_H
#define KEST_NET_HA_BRIDGE_H

// What the interface list asks of the high-availability bridge: whether the
// pair runs, and the name of its heartbeat interface. Until the bridge is
// part of the kit the built-in answer is "not running"; the bridge (or a
// test's double) takes its place here.

#include "qlib_defs.h"

typedef struct KEST_NET_HA_BRIDGE {
    int (*pfnIsRunning)(void);                       // 1 when running
    int (*pfnGetHeartbeatIF)(char *szBuf, int cbBuf);  // negative on failure
} KEST_NET_HA_BRIDGE;

QLIB_BEGIN_DECLS

// Replaces the bridge; null restores the built-in one.
void KESTNetHABridgeSet(const KEST_NET_HA_BRIDGE *pBridge);
const KEST_NET_HA_BRIDGE *KESTNetHABridgeGet(void);

QLIB_END_DECLS

#endif
