#ifndef KEST_PLATFORM_PLAT_NET_SIM_H
#define KEST_PLATFORM_PLAT_NET_SIM_H

// Device kinds simulated on real interfaces (a veth in the sandbox's network
// namespace, say): extra interface flags, such as IFF_MASTER for a bonding
// master, IFF_SLAVE for its ports or IFF_POINTOPOINT, and the real device
// under a VLAN device. The state file names each interface so dressed; the
// interface queries of plat_net_if.h add what it says in every build but an
// appliance's.

#include <string>
#include <vector>

namespace kest::netsim {

constexpr const char *kStatePath = "/dev/.netsim";

struct Device {
    std::string name;
    int flags = 0;               // added to the kernel's flags
    std::string vlanRealDevice;  // empty: not a VLAN device
};

// Replaces the state. 0, or -1 with errno.
int Write(const std::vector<Device> &devices);
// The state; empty when there is none.
std::vector<Device> Read();

}  // namespace kest::netsim

#endif
