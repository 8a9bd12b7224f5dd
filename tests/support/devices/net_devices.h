#ifndef KEST_TESTS_NET_DEVICES_H
#define KEST_TESTS_NET_DEVICES_H

// Network devices of the sandbox's own network namespace, made with the
// real ip (iproute2); /sys/class/net shows them. Kinds this kernel cannot
// make (bonding, VLAN, point-to-point) are dressed on real devices through
// the simulation's state (plat_net_sim.h). Inside the sandbox only; a
// failure throws.

#include <string>
#include <vector>

namespace kest::test {

// Runs "ip <args>".
void Ip(const std::vector<std::string> &args);
// A veth pair: `name` up (with its IPv4 address "a.b.c.d/n" when given),
// its peer left down.
void AddVeth(const std::string &name, const std::string &peer, const std::string &address = "");
// A bridge, up, with the ports given (each already made).
void AddBridge(const std::string &name, const std::vector<std::string> &ports = {});
void SetLinkUp(const std::string &name, bool up);

}  // namespace kest::test

#endif
