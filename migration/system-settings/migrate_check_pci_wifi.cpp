/*
 * Removes the wireless, bridge, DHCP and hostapd settings on a model that does not report PCI
 * Wi-Fi support.
 */
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_info.h"

namespace {

constexpr const char *kWifiFiles[] = {
    "/etc/sysconfig/network-scripts/ifcfg-wlan0",
    "/etc/sysconfig/network-scripts/ifcfg-lbr0",
    "/etc/sysconfig/network-scripts/ifcfg-br0",
};
constexpr const char *kBridgeFiles[] = {
    "/usr/kest/etc/pci-wireless.info", "/etc/dhcpd/dhcpd-lbr0-lbr0.info",
    "/etc/dhcpd/dhcpd-lbr0-lbr0.conf", "/etc/hostapd/hostapd-wlan0.info",
    "/etc/hostapd/hostapd-wlan0.conf",
};

}  // namespace

int MigrateCheckPciWifi(void)
{
    // Any answer other than 1 leads to the removal.
    if (QLIBCConfIsSupported("support_pci_wifi") == 1) {
        return 0;
    }
    for (const char *file : kWifiFiles) {
        QLIBCFileUnlink(file);
    }
    // The eth0 file itself stays and loses only its bridge assignment.
    QLIBCFileRemoveKey("/etc/sysconfig/network-scripts/ifcfg-eth0", "BRIDGE");
    for (const char *file : kBridgeFiles) {
        QLIBCFileUnlink(file);
    }
    // Removal results are ignored, so files already gone do not fail the step.
    return 0;
}
