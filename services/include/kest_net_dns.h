#ifndef KEST_SERVICES_NET_DNS_H
#define KEST_SERVICES_NET_DNS_H

// IPv4 address and netmask texts, and the system's name servers: a static
// list or those of the PPPoE link or the DHCP client ("dns_mode" of
// /etc/kestinfo.conf says which), copied into /etc/resolv.conf.

#include "qlib_defs.h"
#include "qlib_szlist.h"

QLIB_BEGIN_DECLS

// Splits dotted text into up to four numbers (each in the base its prefix
// names: 010 is 8, 0x10 is 16). The number of parts read, 4 for a whole
// address; 3 for a text ending at its third dot; fewer with QLIB_ERR_BAD_IP_ADDRESS.
int QLIBNetSepIP(const char *szText, int parts[4]);
// 1 for a usable IPv4 host address, else 0 (QLIB_ERR_BAD_IP_ADDRESS).
int QLIBNetIsIPAddr(const char *szText);
// 1 for a netmask, rewriting the text in canonical decimal form; else 0
// (QLIB_ERR_BAD_IP_ADDRESS).
int QLIBNetIsIPMask(char *szText);
// The prefix length of a netmask, or 0 (QLIB_ERR_BAD_IP_ADDRESS unless it is all zeros).
int QLIBNetCalMask(const int parts[4]);
// 2 (AF_INET) or 10 (AF_INET6) for an address text, else 0.
int QLIBNetIPFamilyGet(const char *szText);

// Makes one server the static list, as QLIBNetDNSListSet. 0 or -1.
int QLIBNetDNSSet(const char *szServer);
// Writes the servers as the static list and switches to static mode, which
// puts them into /etc/resolv.conf. 0, or -1 (QLIB_ERR_BAD_PARAMETER for an empty list or
// one that holds anything but IPv4 and IPv6 addresses).
int QLIBNetDNSListSet(const QLIBSZLIST *pList);
// "static" or "auto" (exactly), then rebuilds /etc/resolv.conf. 0 or -1.
int QLIBNetDNSModeSet(const char *szMode);
// Rebuilds /etc/resolv.conf from the source in force. 0 (also when there is
// nothing to do), or -1 with the previous file back.
int QLIBNetDNSUpdate(void);

QLIB_END_DECLS

#endif
