/*
 * Answers questions about a network interface through ioctls on the caller's socket. Flags,
 * addresses, netmask and hardware address go through Request, which checks the name and fills the
 * ifreq; the VLAN query has its own structure. Outside KEST_APPLIANCE builds, the simulated
 * devices add flags or supply the VLAN's real device.
 */
#include <cerrno>
#include <cstring>
#include <linux/if_vlan.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <string>
#include <sys/ioctl.h>

#include "plat_net_if.h"

#if !KEST_APPLIANCE
#include "plat_net_sim.h"
#endif

namespace {

bool Request(int sock, const char *name, unsigned long command, ifreq &request)
{
    // IFNAMSIZ is 16 including the terminator, so 15 characters fit. Longer names are refused, as
    // a shortened one could match another interface.
    if (name == nullptr || strlen(name) >= IFNAMSIZ) {
        errno = EINVAL;
        return false;
    }
    memset(&request, 0, sizeof request);
    strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    return ioctl(sock, command, &request) == 0;
}

int Ipv4(int sock, const char *name, unsigned long command, in_addr *pAddr)
{
    ifreq request;
    if (pAddr == nullptr || !Request(sock, name, command, request)) {
        return -1;
    }
    *pAddr = reinterpret_cast<const sockaddr_in *>(&request.ifr_addr)->sin_addr;
    return 0;
}

#if !KEST_APPLIANCE
// The simulated kind of a device, when the state file names it.
bool Simulated(const char *name, kest::netsim::Device &found)
{
    for (const kest::netsim::Device &device : kest::netsim::Read()) {
        if (device.name == name) {
            found = device;
            return true;
        }
    }
    return false;
}
#endif

}  // namespace

int PlatNetIfFlags(int sock, const char *name, int *pFlags)
{
    ifreq request;
    if (pFlags == nullptr || !Request(sock, name, SIOCGIFFLAGS, request)) {
        return -1;
    }
    *pFlags = static_cast<short>(request.ifr_flags);
#if !KEST_APPLIANCE
    // The kernel has already answered, so a simulated device must exist there too; its flags can
    // only add bits, not clear them.
    kest::netsim::Device device;
    if (Simulated(name, device)) {
        *pFlags = static_cast<short>(*pFlags | device.flags);
    }
#endif
    return 0;
}

int PlatNetIfVlanRealDevice(int sock, const char *name, char *buf, size_t size)
{
    if (name == nullptr || buf == nullptr || size == 0) {
        errno = EINVAL;
        return -1;
    }
#if !KEST_APPLIANCE
    kest::netsim::Device device;
    // A simulated device without a real device falls through to the kernel query.
    if (Simulated(name, device) && !device.vlanRealDevice.empty()) {
        // The size includes the terminator: "eth0" needs 5 bytes.
        if (device.vlanRealDevice.size() >= size) {
            errno = ERANGE;
            return -1;
        }
        strcpy(buf, device.vlanRealDevice.c_str());
        return 0;
    }
#endif
    vlan_ioctl_args request;
    memset(&request, 0, sizeof request);
    request.cmd = GET_VLAN_REALDEV_NAME_CMD;
    // Checked before the strcpy below, which has no bound of its own.
    if (strlen(name) >= sizeof request.device1) {
        errno = EINVAL;
        return -1;
    }
    strcpy(request.device1, name);
    if (ioctl(sock, SIOCGIFVLAN, &request) != 0) {
        return -1;
    }
    // The length is bounded by the field, and the terminator is added after the copy.
    size_t length = strnlen(request.u.device2, sizeof request.u.device2);
    if (length >= size) {
        errno = ERANGE;
        return -1;
    }
    memcpy(buf, request.u.device2, length);
    buf[length] = '\0';
    return 0;
}

int PlatNetIfHwAddr(int sock, const char *name, unsigned char mac[6])
{
    ifreq request;
    if (mac == nullptr || !Request(sock, name, SIOCGIFHWADDR, request)) {
        return -1;
    }
    memcpy(mac, request.ifr_hwaddr.sa_data, 6);
    return 0;
}

int PlatNetIfAddr(int sock, const char *name, in_addr *pAddr)
{
    return Ipv4(sock, name, SIOCGIFADDR, pAddr);
}

int PlatNetIfNetmask(int sock, const char *name, in_addr *pMask)
{
    return Ipv4(sock, name, SIOCGIFNETMASK, pMask);
}
