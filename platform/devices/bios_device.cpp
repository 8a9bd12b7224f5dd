// The BIOS device entry points: the vendor driver for a character device and,
// in builds that are not for the appliance, the simulation for a regular
// file. A simulated descriptor is a real one of the device file, so the
// caller closes it as any other; each ioctl finds the device again by the
// descriptor's path.

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plat_bios.h"

#if !KEST_APPLIANCE
#include "sim/bios_sim_device.h"

namespace {

// The simulation's ioctl on the device file the descriptor was opened by.
int SimulatedIoctl(int fd, unsigned long request, void *argument)
{
    char path[PATH_MAX];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    if (length < 0) {
        return -1;
    }
    path[length] = '\0';
    return kest::biossim::device::Ioctl(path, request, argument);
}

}  // namespace
#endif

int PlatBiosOpen(const char *device)
{
    if (device == nullptr) {
        errno = EINVAL;
        return -1;
    }
#if !KEST_APPLIANCE
    struct stat st;
    if (stat(device, &st) == 0 && S_ISREG(st.st_mode) && kest::biossim::device::Open(device) != 0) {
        return -1;
    }
#endif
    return open(device, O_RDWR);
}

int PlatBiosIoctl(int fd, unsigned long request, void *argument)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return -1;
    }
#if !KEST_APPLIANCE
    if (S_ISREG(st.st_mode)) {
        return SimulatedIoctl(fd, request, argument);
    }
#endif
    return ioctl(fd, request, argument);
}
