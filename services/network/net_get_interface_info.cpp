/*
 * Lists the interfaces that are up and fit a mode, with their flags, hardware address, IPv4
 * address and mask. Names come from the kernel's counter table, and one socket serves the queries
 * for each interface. Loopback, point-to-point and bridge-port interfaces drop out in every mode,
 * as does the HA heartbeat interface unless the caller asks to keep it. In KEST_NET_IF_ADDRESSED
 * mode the devices under VLANs are removed at the end, since a VLAN may come after its device in
 * the table.
 */
#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <string>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_net_ha_bridge.h"
#include "kest_net_interface.h"
#include "kest_net_probe.h"
#include "plat_net_if.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"

namespace {

// The interfaces of /proc/net/dev that are seen: the table is kept for the
// process.
constexpr int kTableSize = 32;

// Created on the first call and shared by later ones, so each listing overwrites the counters of
// the one before.
KEST_NET_STAT *CounterTable()
{
    static KEST_NET_STAT *table = QLIBNetStatInit(kTableSize);
    return table;
}

// The interface flags that leave an interface out in a mode, or 0 for a mode
// that is none.
int ExcludedFlags(int mode)
{
    // Ports mode keeps the members of a bond and drops the bond itself; addressed mode does the
    // reverse.
    if (mode == KEST_NET_IF_PORTS) {
        return IFF_LOOPBACK | IFF_POINTOPOINT | IFF_MASTER;
    }
    if (mode == KEST_NET_IF_ADDRESSED) {
        return IFF_LOOPBACK | IFF_POINTOPOINT | IFF_SLAVE;
    }
    if (mode == KEST_NET_IF_ALL || mode >= 8) {
        return IFF_LOOPBACK | IFF_POINTOPOINT;
    }
    return 0;
}

void Dotted(const in_addr &address, char *out, size_t size)
{
    inet_ntop(AF_INET, &address, out, static_cast<socklen_t>(size));
}

// szIP and szMask keep what the caller left there when an address query fails, so zeroed records
// then read as empty text.
void Take(int sock, const char *name, int flags, KEST_NET_INTERFACE_INFO &record)
{
    snprintf(record.szName, sizeof record.szName, "%s", name);
    record.link = (flags & IFF_RUNNING) ? KEST_NET_LINK_RUNNING : 0;
    record.flags = flags;
    PlatNetIfHwAddr(sock, name, record.mac);
    in_addr address;
    if (PlatNetIfAddr(sock, name, &address) == 0) {
        Dotted(address, record.szIP, sizeof record.szIP);
    }
    if (PlatNetIfNetmask(sock, name, &address) == 0) {
        Dotted(address, record.szMask, sizeof record.szMask);
    }
}

}  // namespace

int QLIBNetGetInterfaceInfo(KEST_NET_INTERFACE_INFO *pRecords, int max, int mode)
{
    if (max < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int vlanLoaded = QLIBCProcModuleIsLoad("8021q");
    if (vlanLoaded < 0) {
        return -1;
    }
    // The flag is taken off before the mode is compared with the plain values below.
    const bool keepHeartbeat = (mode & KEST_NET_IF_KEEP_HEARTBEAT) != 0;
    mode &= ~KEST_NET_IF_KEEP_HEARTBEAT;
    const KEST_NET_HA_BRIDGE *ha = KESTNetHABridgeGet();
    const bool haRunning = ha->pfnIsRunning() == 1;
    char heartbeat[16] = "";
    // Without a heartbeat name the listing goes on, and the empty text keeps the check below from
    // leaving an interface out.
    if (haRunning && ha->pfnGetHeartbeatIF(heartbeat, sizeof heartbeat) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get heartbeat interface.");
        heartbeat[0] = '\0';
    }
    const int excluded = ExcludedFlags(mode);
    if (excluded == 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_NET_STAT *table = CounterTable();
    int interfaces = table != nullptr ? QLIBNetStatGetAll(table, kTableSize) : -1;
    if (interfaces <= 0) {
        return -1;
    }
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    std::vector<std::string> vlanRealDevices;
    int taken = 0;
    for (int i = 0; i < interfaces && taken < max; ++i) {
        const char *name = table[i].szName;
        int flags = 0;
        if (strstr(name, "gbr") != nullptr || strstr(name, "gwlan") != nullptr ||
            PlatNetIfFlags(sock, name, &flags) != 0) {
            continue;
        }
        // The real device is noted before the flag checks, so a VLAN that is itself left out still
        // counts.
        char realDevice[IFNAMSIZ];
        if (vlanLoaded == 1 && mode != KEST_NET_IF_ALL &&
            PlatNetIfVlanRealDevice(sock, name, realDevice, sizeof realDevice) == 0) {
            if (mode == KEST_NET_IF_PORTS) {
                continue;
            }
            if (mode == KEST_NET_IF_ADDRESSED) {
                vlanRealDevices.emplace_back(realDevice);
            }
        }
        if (!(flags & IFF_UP) || (flags & excluded) || QLIBNetIsBridgePort(name) ||
            (haRunning && !keepHeartbeat && heartbeat[0] != '\0' && strcmp(name, heartbeat) == 0)) {
            continue;
        }
        if (pRecords != nullptr) {
            Take(sock, name, flags, pRecords[taken]);
        }
        ++taken;
    }
    close(sock);
    // A call with pRecords null has no names to compare and returns the count before this removal.
    if (pRecords != nullptr && !vlanRealDevices.empty()) {
        if (vlanRealDevices.size() > static_cast<size_t>(taken)) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return taken;
        }
        // A VLAN's real device carries no address of its own.
        for (const std::string &real : vlanRealDevices) {
            for (int i = 0; i < taken; ++i) {
                if (real == pRecords[i].szName) {
                    // The last record fills the gap: eth0, eth1, eth0.5 without eth0 becomes
                    // eth0.5, eth1, so the table's order is lost.
                    pRecords[i] = pRecords[--taken];
                    break;
                }
            }
        }
    }
    return taken;
}
