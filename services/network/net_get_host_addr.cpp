/*
 * Looks a host up without a port: -1 makes QLIBNetGetHostAddrWithPort give getaddrinfo no service
 * name.
 */
#include "kest_net_probe.h"

int QLIBNetGetHostAddr(const char *szHost, KEST_NET_HOST_ADDR *pAddrs, int max, int countAll)
{
    return QLIBNetGetHostAddrWithPort(szHost, -1, pAddrs, max, countAll);
}
