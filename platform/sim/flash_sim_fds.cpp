// The descriptors of the simulated flash for the MTD entry points: a real one
// of the device file (so it is unique and closable) with the position kept
// here.

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "flash_sim_device.h"
#include "plat_mtd.h"

namespace {

// Hands out real descriptors of a device file while reads, writes and ioctls on them are answered
// by the simulation. A process-wide map ties each descriptor number to its device path, access
// mode and position: OpenFd adds the entry, ReadFd, WriteFd and IoctlFd look it up, and CloseFd
// drops it. When a lookup finds nothing, *simulated becomes false and the -1 returned carries no
// errno of its own.
struct MtdSimFd {
    std::string device;
    int access = O_RDONLY;
    uint64_t position = 0;
};

std::map<int, MtdSimFd> &MtdSimFds()
{
    static std::map<int, MtdSimFd> fds;
    return fds;
}

MtdSimFd *FindMtdSimFd(int fd)
{
    auto found = MtdSimFds().find(fd);
    return found == MtdSimFds().end() ? nullptr : &found->second;
}

}  // namespace

namespace kest::flashsim::device {

int OpenFd(const char *device, int flags, bool *simulated)
{
    struct stat st;
    *simulated = stat(device, &st) == 0 && S_ISREG(st.st_mode);
    if (!*simulated) {
        return -1;
    }
    if (Open(device) != 0) {
        return -1;
    }
    // Opened read-only whatever mode was asked for, since no data passes through this descriptor.
    // The requested mode is kept in the map, where the other calls check it.
    int fd = open(device, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        MtdSimFds()[fd] = MtdSimFd{device, flags & O_ACCMODE, 0};
    }
    return fd;
}

ssize_t ReadFd(int fd, void *buffer, size_t count, bool *simulated)
{
    MtdSimFd *sim = FindMtdSimFd(fd);
    *simulated = sim != nullptr;
    if (sim == nullptr) {
        return -1;
    }
    if (sim->access == O_WRONLY) {
        errno = EBADF;
        return -1;
    }
    ssize_t got = Read(sim->device, sim->position, buffer, count);
    if (got > 0) {
        sim->position += static_cast<uint64_t>(got);
    }
    return got;
}

ssize_t WriteFd(int fd, const void *buffer, size_t count, bool *simulated)
{
    MtdSimFd *sim = FindMtdSimFd(fd);
    *simulated = sim != nullptr;
    if (sim == nullptr) {
        return -1;
    }
    if (sim->access == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    ssize_t put = Write(sim->device, sim->position, buffer, count);
    if (put > 0) {
        sim->position += static_cast<uint64_t>(put);
    }
    return put;
}

int IoctlFd(int fd, unsigned long request, void *argument, bool *simulated)
{
    MtdSimFd *sim = FindMtdSimFd(fd);
    *simulated = sim != nullptr;
    if (sim == nullptr) {
        return -1;
    }
    // As the driver: only the geometry may be asked without write access.
    if (request != MEMGETINFO && sim->access == O_RDONLY) {
        errno = EPERM;
        return -1;
    }
    return Ioctl(sim->device, request, argument);
}

void CloseFd(int fd)
{
    // Forgets the entry without closing the descriptor. An entry left behind would make a later
    // file that gets the same number look simulated.
    MtdSimFds().erase(fd);
}

}  // namespace kest::flashsim::device
