/*
 * Builds network devices by running the ip program, one command per change. Every helper goes
 * through Ip, which checks for the sandbox and throws on a non-zero result, so a helper stops at
 * its first failed step and leaves what earlier steps made.
 */
#include "support/devices/net_devices.h"

#include <stdexcept>

#include "support/appliance/appliance.h"
#include "sandbox/run_program.h"

namespace kest::test {

void Ip(const std::vector<std::string> &args)
{
    if (!InSandbox()) {
        throw std::runtime_error("network devices are made only inside kest-sandbox");
    }
    std::vector<std::string> argv = {"/bin/ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The joined line serves only the error message; the program gets its arguments as separate
    // strings.
    std::string line;
    for (const std::string &arg : argv) {
        line += arg + " ";
    }
    if (sandbox::RunProgram(argv) != 0) {
        throw std::runtime_error("failed: " + line);
    }
}

void AddVeth(const std::string &name, const std::string &peer, const std::string &address)
{
    Ip({"link", "add", name, "type", "veth", "peer", "name", peer});
    if (!address.empty()) {
        Ip({"address", "add", address, "dev", name});
    }
    SetLinkUp(name, true);
}

void AddBridge(const std::string &name, const std::vector<std::string> &ports)
{
    Ip({"link", "add", name, "type", "bridge"});
    for (const std::string &port : ports) {
        // A port must exist by now, or ip fails and the bridge stays without being brought up.
        Ip({"link", "set", port, "master", name});
    }
    SetLinkUp(name, true);
}

void SetLinkUp(const std::string &name, bool up)
{
    Ip({"link", "set", name, up ? "up" : "down"});
}

}  // namespace kest::test
