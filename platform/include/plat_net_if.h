#ifndef KEST_PLATFORM_PLAT_NET_IF_H
#define KEST_PLATFORM_PLAT_NET_IF_H

// Queries of one network interface by name, through an open AF_INET datagram
// socket: 0, or -1 with errno. Kinds of device this kernel may not make
// (bonding masters and slaves, point-to-point links, VLAN devices) are
// simulated outside an appliance build for real interfaces named in the
// state file of plat_net_sim.h.

#include <netinet/in.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The interface flags (IFF_*), sign-extended from the kernel's 16 bits.
int PlatNetIfFlags(int sock, const char *name, int *pFlags);
// The real device under a VLAN device; -1 for a device that is none (or a
// kernel without VLAN support).
int PlatNetIfVlanRealDevice(int sock, const char *name, char *buf, size_t size);
int PlatNetIfHwAddr(int sock, const char *name, unsigned char mac[6]);
int PlatNetIfAddr(int sock, const char *name, struct in_addr *pAddr);
int PlatNetIfNetmask(int sock, const char *name, struct in_addr *pMask);

#ifdef __cplusplus
}
#endif

#endif
