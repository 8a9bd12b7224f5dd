#ifndef KEST_SERVICES_NET_INTERFACE_H
#define KEST_SERVICES_NET_INTERFACE_H

// The appliance's network interfaces: the ones that are up with their
// addresses, DHCP use, the host name, the internal LAN ports and their
// wake-on-LAN state; and two kinds of files: the interface file of a device,
// a bridge or a bridge member, and the files of the built-in DHCP server (in
// dnsmasq's option syntax).

#include <stddef.h>
#include <stdint.h>

#include "qlib_defs.h"

#define KEST_NET_IFCFG_FORMAT "/etc/sysconfig/network-scripts/ifcfg-%s"
#define KEST_NET_DHCPC_FORMAT "/etc/dhcpc/dhcpcd-%s.info"
#define KEST_NET_DHCPD_DIR "/etc/dhcpd"

// Interface list modes; add KEST_NET_IF_KEEP_HEARTBEAT to keep the
// high-availability heartbeat interface in the list.
#define KEST_NET_IF_PORTS 1      // physical ports: bonding slaves, no bonds or VLANs
#define KEST_NET_IF_ADDRESSED 2  // bonds, VLANs, stand-alone ports
#define KEST_NET_IF_ALL 3        // every interface that is up
#define KEST_NET_IF_KEEP_HEARTBEAT 4

#define KEST_NET_LINK_RUNNING 2

// One interface that is up.
typedef struct KEST_NET_INTERFACE_INFO {
    char szName[16];
    unsigned char mac[6];
    char szIP[20];    // dotted IPv4
    int32_t link;     // KEST_NET_LINK_RUNNING, else 0
    int32_t flags;    // IFF_*, sign-extended from 16 bits
    char szMask[20];  // dotted IPv4
} KEST_NET_INTERFACE_INFO;

// Interface file kinds.
#define KEST_NET_BRIDGE_NONE 1       // a plain device
#define KEST_NET_BRIDGE 2            // a bridge
#define KEST_NET_BRIDGE_LOCAL_LAN 3  // a bridge on the local LAN
#define KEST_NET_BRIDGE_MEMBER 4     // a member of a bridge

// Input of QLIBNetSetBridgeConfig.
typedef struct KEST_NET_BRIDGE_CONF {
    int32_t kind;  // KEST_NET_BRIDGE_*
    char szDevice[16];
    char szPartner[16];  // the bridge's primary port (kinds 2, 3); a member's bridge (4)
} KEST_NET_BRIDGE_CONF;

// Optional input of QLIBNetSetBridgeConfig.
typedef struct KEST_NET_IF_ADDR_CONF {
    int32_t blStatic;  // non-zero: the address below; else DHCP
    int32_t blOnBoot;
    char szIP[20];
    char szMask[20];
} KEST_NET_IF_ADDR_CONF;

// Input of QLIBNetSetDHCPServerConfigFiles.
typedef struct KEST_DHCP_SERVER_CONF {
    int32_t leaseSeconds;
    char szRangeStart[20];
    char szRangeEnd[20];
    char szInterface[16];
    char szDomainSearch[4096];  // empty: none
    char szDNS1[20];
    char szDNS2[20];  // empty: none
    char szMask[20];
    char szRouter[20];
    char szTag[16];  // names this DHCP range
} KEST_DHCP_SERVER_CONF;

#ifdef __cplusplus
static_assert(offsetof(KEST_NET_INTERFACE_INFO, link) == 44 &&
                  sizeof(KEST_NET_INTERFACE_INFO) == 72,
              "the same layout on the 32-bit target");
static_assert(sizeof(KEST_NET_BRIDGE_CONF) == 36 && sizeof(KEST_NET_IF_ADDR_CONF) == 48,
              "the same layout on the 32-bit target");
static_assert(offsetof(KEST_DHCP_SERVER_CONF, szDNS1) == 4156 &&
                  sizeof(KEST_DHCP_SERVER_CONF) == 4252,
              "the same layout on the 32-bit target");
#endif

QLIB_BEGIN_DECLS

// Fills up to max records (none: only counts) with the interfaces of the mode
// that are up, in name order. Their number, or -1.
int QLIBNetGetInterfaceInfo(KEST_NET_INTERFACE_INFO *pRecords, int max, int mode);
// 1 when the interface is in the list of the mode, else 0 (QLIB_ERR_UNKNOWN_TYPE when the
// list was read but lacks it).
int QLIBNetIsDevTypeMatch(const char *szName, int mode);
// 1 when the device is a port of a bridge, else 0.
int QLIBNetIsBridgePort(const char *szName);
// The host name up to its first ".": 1, 0 when it is empty, -1.
int KESTLnxGetHostname(char *szOut);
// The configured IPv4 address of the record's interface (from the DHCP
// client's file or the interface file): 1, 0 when the interface is not in
// the list of mode 2, -1.
int KESTILnxGetIP(const KEST_NET_INTERFACE_INFO *pInterface, char *szOut, int cbOut);
// Whether the interface file says BOOTPROTO=dhcp; a file without the key
// gets BOOTPROTO=static.
int BlKESTLnxIsDHCP(const char *szInterface);
// The number of internal LAN ports (at least 1 unless the model says 0).
int KESTNetInternalPortNumGet(void);
// 1 when wake-on-LAN is enabled on the port, else 0.
int KESTNetWOLIsEnabled(const char *szInterface);
// Writes the interface file of pBridge's device (the previous one kept as
// ".saved"). 0, or -1 (QLIB_ERR_BAD_PARAMETER for a device name that is no interface name or
// addresses that are no IPv4 texts; nothing is written then).
int QLIBNetSetBridgeConfig(const KEST_NET_IF_ADDR_CONF *pAddress,
                           const KEST_NET_BRIDGE_CONF *pBridge);
// Writes the DHCP server's info file (enable="yes" or "no") and, when
// enabling, its configuration file. 1, or 0 on failure (QLIB_ERR_BAD_PARAMETER for names
// and addresses that cannot stand in the files; nothing is written then).
int QLIBNetSetDHCPServerConfigFiles(const KEST_DHCP_SERVER_CONF *pSettings, int enable);

QLIB_END_DECLS

#endif
