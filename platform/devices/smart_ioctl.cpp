/*
 * Sends an ioctl on an open descriptor to the kernel or, outside an appliance build, to a
 * simulated device, recognised by the path that /proc gives for the descriptor.
 */
#include <climits>
#include <cstdio>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "plat_smart.h"

#if !KEST_APPLIANCE
#include "sim/smart_sim_device.h"

namespace {

// The path the descriptor was opened by, or "" when it cannot be told.
std::string PathOf(int fd)
{
    char link[32];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    // readlink adds no terminator, so the returned length alone bounds the string.
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) {
        return "";
    }
    return std::string(path, static_cast<size_t>(length));
}

}  // namespace
#endif

int PlatSmartIoctl(int fd, unsigned long request, void *argument)
{
#if !KEST_APPLIANCE
    std::string device = PathOf(fd);
    if (!device.empty() && kest::smartsim::device::Simulated(device)) {
        return kest::smartsim::device::Ioctl(device, request, argument);
    }
#endif
    return ioctl(fd, request, argument);
}
