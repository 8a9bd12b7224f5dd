#ifndef KEST_SERVICES_NET_PROC_READ_H
#define KEST_SERVICES_NET_PROC_READ_H

// The kernel's network tables as the probes read them.

#include <cstdio>

#include "kest_net_probe.h"

namespace kest::services {

// The interface counters of a /proc/net/dev text (its two heading lines
// first) into up to nItem records, in the text's order; monitor interfaces
// ("mon.") are left out. The number filled.
int NetDevRead(FILE *dev, KEST_NET_STAT *pTable, int nItem);

// The local ports in [low, high] of a /proc/net/tcp or udp text added to the
// *pFound distinct ones of pPorts while there is room for them.
void NetPortsUsedRead(FILE *sockets, int low, int high, int *pPorts, int room, int *pFound);

}  // namespace kest::services

#endif
