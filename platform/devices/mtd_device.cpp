// The MTD entry points: the kernel's driver for character devices and, in
// builds that are not for the appliance, the simulated flash for regular
// files (sim/flash_sim_fds.cpp).

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "plat_mtd.h"

#if !KEST_APPLIANCE
#include "sim/flash_sim_device.h"
#endif

int PlatMtdOpen(const char *device, int flags)
{
    if (device == nullptr) {
        errno = EINVAL;
        return -1;
    }
#if !KEST_APPLIANCE
    bool simulated = false;
    int fd = kest::flashsim::device::OpenFd(device, flags, &simulated);
    if (simulated) {
        return fd;
    }
#endif
    return open(device, flags | O_CLOEXEC);
}

ssize_t PlatMtdRead(int fd, void *buffer, size_t count)
{
#if !KEST_APPLIANCE
    bool simulated = false;
    ssize_t got = kest::flashsim::device::ReadFd(fd, buffer, count, &simulated);
    if (simulated) {
        return got;
    }
#endif
    return read(fd, buffer, count);
}

ssize_t PlatMtdWrite(int fd, const void *buffer, size_t count)
{
#if !KEST_APPLIANCE
    bool simulated = false;
    ssize_t put = kest::flashsim::device::WriteFd(fd, buffer, count, &simulated);
    if (simulated) {
        return put;
    }
#endif
    return write(fd, buffer, count);
}

int PlatMtdIoctl(int fd, unsigned long request, void *argument)
{
#if !KEST_APPLIANCE
    bool simulated = false;
    int result = kest::flashsim::device::IoctlFd(fd, request, argument, &simulated);
    if (simulated) {
        return result;
    }
#endif
    return ioctl(fd, request, argument);
}

int PlatMtdClose(int fd)
{
#if !KEST_APPLIANCE
    kest::flashsim::device::CloseFd(fd);
#endif
    return close(fd);
}
