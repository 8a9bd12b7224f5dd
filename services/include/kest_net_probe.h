#ifndef KEST_SERVICES_NET_PROBE_H
#define KEST_SERVICES_NET_PROBE_H

// Small network tools: whether a TCP connection to a host's port opens in
// time, a host's IPv4 and IPv6 addresses (single-label names also through
// NetBIOS), the local ports in use within a range, and the per-interface
// traffic counters of /proc/net/dev.

#include <stddef.h>
#include <stdint.h>

#include "qlib_defs.h"

#define KEST_NETBIOS_LOOKUP "/usr/kest/bin/nmblookup"

// One interface's counters.
typedef struct KEST_NET_STAT {
    int32_t valid;  // 1
    char szName[16];
    int64_t rxBytes;
    int64_t txBytes;
    int64_t rxPackets;
    int64_t txPackets;
} KEST_NET_STAT;

// One resolved address.
typedef struct KEST_NET_HOST_ADDR {
    char szAddr[46];  // the longest IPv6 text
    int32_t family;   // AF_INET 2 or AF_INET6 10
} KEST_NET_HOST_ADDR;

#ifdef __cplusplus
static_assert(offsetof(KEST_NET_STAT, rxBytes) == 24 && sizeof(KEST_NET_STAT) == 56,
              "the same layout on the 32-bit target");
static_assert(offsetof(KEST_NET_HOST_ADDR, family) == 48 && sizeof(KEST_NET_HOST_ADDR) == 52,
              "the same layout on the 32-bit target");
#endif

QLIB_BEGIN_DECLS

// 1 when a TCP connection to the host's port opened within timeoutSeconds
// for one of its addresses (it is sent one 0 byte and closed), else 0.
int QLIBNetIsConnected(const char *szHost, int port, int timeoutSeconds);
// Fills up to max records (cleared first) and returns the number of
// addresses; with countAll also those beyond max. 0 for none.
int QLIBNetGetHostAddr(const char *szHost, KEST_NET_HOST_ADDR *pAddrs, int max, int countAll);
int QLIBNetGetHostAddrWithPort(const char *szHost, int port, KEST_NET_HOST_ADDR *pAddrs, int max,
                               int countAll);
// The distinct local ports in [low, high] of the TCP (protocol 1) or UDP
// sockets, listening or connected; *pCount is the room on input and the
// number found on output. 0, or -1 (QLIB_ERR_BAD_PARAMETER).
int QLIBNetGetPortUsedInRange(int *pPorts, int *pCount, int low, int high, int protocol);
// A zeroed table of nItem records, each valid; null (QLIB_ERR_BAD_PARAMETER,
// QLIB_ERR_OUT_OF_MEMORY).
KEST_NET_STAT *QLIBNetStatInit(int nItem);
void QLIBNetStatFree(KEST_NET_STAT *pTable);
// Fills the table from /proc/net/dev ("mon." devices left out), sorted by
// name: the number of records, or -1.
int QLIBNetStatGetAll(KEST_NET_STAT *pTable, int nItem);

QLIB_END_DECLS

#endif
