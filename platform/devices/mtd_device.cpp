// The MTD entry points: the kernel's driver for character devices and, in
// builds that are not for the appliance, the simulated flash for regular
// files. A simulated descriptor is a real one of the device file (so it is
// unique and closable) with the position kept here.

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "plat_mtd.h"

#if KEST_APPLIANCE

int PlatMtdOpen(const char *device, int flags)
{
    if (device == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return open(device, flags | O_CLOEXEC);
}

ssize_t PlatMtdRead(int fd, void *buffer, size_t count)
{
    return read(fd, buffer, count);
}

ssize_t PlatMtdWrite(int fd, const void *buffer, size_t count)
{
    return write(fd, buffer, count);
}

int PlatMtdIoctl(int fd, unsigned long request, void *argument)
{
    return ioctl(fd, request, argument);
}

int PlatMtdClose(int fd)
{
    return close(fd);
}

#else

#include <map>
#include <string>
#include <sys/stat.h>

#include "sim/flash_sim_device.h"

namespace {

struct Simulated {
    std::string device;
    int access = O_RDONLY;
    uint64_t position = 0;
};

std::map<int, Simulated> &SimulatedFds()
{
    static std::map<int, Simulated> fds;
    return fds;
}

Simulated *FindSimulated(int fd)
{
    auto found = SimulatedFds().find(fd);
    return found == SimulatedFds().end() ? nullptr : &found->second;
}

}  // namespace

int PlatMtdOpen(const char *device, int flags)
{
    if (device == nullptr) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (stat(device, &st) != 0 || !S_ISREG(st.st_mode)) {
        return open(device, flags | O_CLOEXEC);
    }
    if (kest::flashsim::device::Open(device) != 0) {
        return -1;
    }
    int fd = open(device, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        SimulatedFds()[fd] = Simulated{device, flags & O_ACCMODE, 0};
    }
    return fd;
}

ssize_t PlatMtdRead(int fd, void *buffer, size_t count)
{
    Simulated *sim = FindSimulated(fd);
    if (sim == nullptr) {
        return read(fd, buffer, count);
    }
    if (sim->access == O_WRONLY) {
        errno = EBADF;
        return -1;
    }
    ssize_t got = kest::flashsim::device::Read(sim->device, sim->position, buffer, count);
    if (got > 0) {
        sim->position += static_cast<uint64_t>(got);
    }
    return got;
}

ssize_t PlatMtdWrite(int fd, const void *buffer, size_t count)
{
    Simulated *sim = FindSimulated(fd);
    if (sim == nullptr) {
        return write(fd, buffer, count);
    }
    if (sim->access == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    ssize_t put = kest::flashsim::device::Write(sim->device, sim->position, buffer, count);
    if (put > 0) {
        sim->position += static_cast<uint64_t>(put);
    }
    return put;
}

int PlatMtdIoctl(int fd, unsigned long request, void *argument)
{
    Simulated *sim = FindSimulated(fd);
    if (sim == nullptr) {
        return ioctl(fd, request, argument);
    }
    // As the driver: only the geometry may be asked without write access.
    if (request != MEMGETINFO && sim->access == O_RDONLY) {
        errno = EPERM;
        return -1;
    }
    return kest::flashsim::device::Ioctl(sim->device, request, argument);
}

int PlatMtdClose(int fd)
{
    SimulatedFds().erase(fd);
    return close(fd);
}

#endif
