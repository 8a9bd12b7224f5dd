/*
 * Sets up the guest bridge gbr on a model that supports PCI Wi-Fi: its DHCP server files and its
 * interface file. The address and mask of lbr0 are read as text and turned into numbers, and the
 * subnet right after lbr0's becomes the guest one. Nothing is written when both guest files exist
 * or when lbr0's values give no usable subnet. Failures do not change the result, which is 0 on
 * every path.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "kest_net_dns.h"
#include "kest_net_interface.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_info.h"

namespace {

constexpr const char *kLanBridge = "/etc/sysconfig/network-scripts/ifcfg-lbr0";
constexpr const char *kGuestBridge = "/etc/sysconfig/network-scripts/ifcfg-gbr";
constexpr const char *kGuestDhcpConf = "/etc/dhcpd/dhcpd-gbr-gbr.conf";
constexpr const char *kGuestDhcpInfo = "/etc/dhcpd/dhcpd-gbr-gbr.info";
constexpr int kLeaseSeconds = 86400;

// Returned by value, so that Text() can be called inside an snprintf argument list: the temporary
// lives until that whole statement ends.
struct Dotted {
    char text[20];
};

Dotted Text(uint32_t address)
{
    Dotted out;
    snprintf(out.text, sizeof out.text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
             (address >> 8) & 0xFF, address & 0xFF);
    return out;
}

bool Number(const char *text, uint32_t &out)
{
    int parts[4];
    if (QLIBNetSepIP(text, parts) != 4) {
        return false;
    }
    out = 0;
    for (int part : parts) {
        // Each part moves the earlier ones up a byte: 192, 168, 1 and 5 become 0xC0A80105.
        out = out << 8 | (static_cast<uint32_t>(part) & 0xFF);
    }
    return true;
}

void ReadKey(const char *key, char (&value)[20])
{
    // A failed read is only logged; UpdateGuestNetConf notices it when it checks the text as an
    // address or a mask.
    if (QLIBCFileGetKeyValue(kLanBridge, key, value, sizeof value, 0) <= 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to get key %s from file %s.", key, kLanBridge);
    }
}

void WriteInterfaceFile(const char *bridgeAddress, const char *mask)
{
    // An existing file gets just its address and mask changed, so its other settings stay; a
    // missing one is built whole further down.
    if (QLIBCFileExist(kGuestBridge) == 1) {
        for (const auto &[key, value] :
             {std::make_pair("IPADDR", bridgeAddress), std::make_pair("NETMASK", mask)}) {
            if (QLIBCFileSetKeyValue(kGuestBridge, key, value, "%s=%s\n") < 0) {
                MIGRATION_LOG(LOG_ERR, "%s:%d Failed to set key[%s] in [%s].", key, kGuestBridge);
            }
        }
        return;
    }
    KEST_NET_IF_ADDR_CONF address;
    memset(&address, 0, sizeof address);
    address.blStatic = 1;
    address.blOnBoot = 0;
    snprintf(address.szIP, sizeof address.szIP, "%s", bridgeAddress);
    snprintf(address.szMask, sizeof address.szMask, "%s", mask);
    KEST_NET_BRIDGE_CONF bridge;
    memset(&bridge, 0, sizeof bridge);
    bridge.kind = KEST_NET_BRIDGE_LOCAL_LAN;
    snprintf(bridge.szDevice, sizeof bridge.szDevice, "gbr");
    snprintf(bridge.szPartner, sizeof bridge.szPartner, "gwlan");
    if (QLIBNetSetBridgeConfig(&address, &bridge) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to set ifcfg-gbr");
    }
}

}  // namespace

int UpdateGuestNetConf(void)
{
    if (QLIBCConfIsSupported("support_pci_wifi") != 1) {
        return 0;
    }
    // Both files must exist for the step to be skipped; with one missing it goes on and writes to
    // both.
    if (QLIBCFileExist(kGuestDhcpConf) == 1 && QLIBCFileExist(kGuestBridge) == 1) {
        return 0;
    }
    char addressText[20] = "";
    char maskText[20] = "";
    ReadKey("IPADDR", addressText);
    ReadKey("NETMASK", maskText);
    if (QLIBNetIsIPAddr(addressText) != 1 || QLIBNetIsIPMask(maskText) != 1) {
        return 0;
    }
    uint32_t address = 0;
    uint32_t mask = 0;
    // The guest subnet follows lbr0's and holds at least one lease besides
    // the bridge: no mask longer than /30, and no subnet past the last.
    if (!Number(addressText, address) || !Number(maskText, mask) || (~mask) < 3 ||
        (address & mask) == mask) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to get dhcp config value of Guest Net");
        return 0;
    }
    const uint32_t guest = (address - mask) & mask;
    const Dotted bridgeAddress = Text(guest + 1);

    KEST_DHCP_SERVER_CONF dhcp;
    memset(&dhcp, 0, sizeof dhcp);
    dhcp.leaseSeconds = kLeaseSeconds;
    snprintf(dhcp.szInterface, sizeof dhcp.szInterface, "gbr");
    snprintf(dhcp.szTag, sizeof dhcp.szTag, "gbr");
    snprintf(dhcp.szRangeStart, sizeof dhcp.szRangeStart, "%s", Text(guest + 2).text);
    snprintf(dhcp.szRangeEnd, sizeof dhcp.szRangeEnd, "%s", Text(guest + ~mask - 1).text);
    snprintf(dhcp.szMask, sizeof dhcp.szMask, "%s", maskText);
    snprintf(dhcp.szRouter, sizeof dhcp.szRouter, "%s", bridgeAddress.text);
    snprintf(dhcp.szDNS1, sizeof dhcp.szDNS1, "%s", bridgeAddress.text);
    // Written enabled for its configuration file, then switched off unless
    // the server ran.
    const bool enabled = QLIBCFileCheckKeyValue(kGuestDhcpInfo, "enable", "yes", 0) == 1;
    (void)QLIBNetSetDHCPServerConfigFiles(&dhcp, 1);
    if (!enabled) {
        (void)QLIBNetSetDHCPServerConfigFiles(&dhcp, 0);
    }
    WriteInterfaceFile(bridgeAddress.text, maskText);
    return 0;
}
