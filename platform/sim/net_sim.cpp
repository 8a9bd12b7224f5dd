/*
 * Stores the simulated network devices as text: Write replaces the whole list and Read parses it
 * back, so both must agree on the format.
 */
#include <cstdio>

#include "plat_net_sim.h"

namespace kest::netsim {

// One line a device: "<name> <flags> <real device or ->".
int Write(const std::vector<Device> &devices)
{
    FILE *state = fopen(kStatePath, "we");
    if (state == nullptr) {
        return -1;
    }
    bool ok = true;
    for (const Device &device : devices) {
        const char *real = device.vlanRealDevice.empty() ? "-" : device.vlanRealDevice.c_str();
        ok = fprintf(state, "%s %#x %s\n", device.name.c_str(), device.flags, real) > 0 && ok;
    }
    // fclose comes first so that it runs even after a failed fprintf; it also reports a failed
    // flush.
    ok = fclose(state) == 0 && ok;
    return ok ? 0 : -1;
}

std::vector<Device> Read()
{
    std::vector<Device> devices;
    FILE *state = fopen(kStatePath, "re");
    if (state == nullptr) {
        return devices;
    }
    char name[64];
    char real[64];
    int flags = 0;
    // %i accepts the 0x that %#x wrote; 63 leaves room for the terminator.
    while (fscanf(state, "%63s %i %63s", name, &flags, real) == 3) {
        devices.push_back({name, flags, std::string(real) == "-" ? "" : real});
    }
    fclose(state);
    return devices;
}

}  // namespace kest::netsim
