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

namespace {

#if !KEST_APPLIANCE
// The simulated flash's side of the calls. The calls below reach it only
// through a template parameter, so that an appliance build never names it.
struct SimulatedFlash {
    static constexpr auto OpenFd = &kest::flashsim::device::OpenFd;
    static constexpr auto ReadFd = &kest::flashsim::device::ReadFd;
    static constexpr auto WriteFd = &kest::flashsim::device::WriteFd;
    static constexpr auto IoctlFd = &kest::flashsim::device::IoctlFd;
};
#endif

// One call: the simulated flash's answer where the device is its own, the
// kernel's otherwise.
template <typename Simulated, typename Real>
auto MtdCall(Simulated simulated, Real real) -> decltype(real())
{
#if !KEST_APPLIANCE
    bool isSimulated = false;
    auto answer = simulated(SimulatedFlash{}, &isSimulated);
    if (isSimulated) {
        return answer;
    }
#else
    (void)simulated;
#endif
    return real();
}

}  // namespace

int PlatMtdOpen(const char *device, int flags)
{
    if (device == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return MtdCall([&](auto sim, bool *simulated) { return sim.OpenFd(device, flags, simulated); },
                   [&] { return open(device, flags | O_CLOEXEC); });
}

ssize_t PlatMtdRead(int fd, void *buffer, size_t count)
{
    return MtdCall(
        [&](auto sim, bool *simulated) { return sim.ReadFd(fd, buffer, count, simulated); },
        [&] { return read(fd, buffer, count); });
}

ssize_t PlatMtdWrite(int fd, const void *buffer, size_t count)
{
    return MtdCall(
        [&](auto sim, bool *simulated) { return sim.WriteFd(fd, buffer, count, simulated); },
        [&] { return write(fd, buffer, count); });
}

int PlatMtdIoctl(int fd, unsigned long request, void *argument)
{
    return MtdCall(
        [&](auto sim, bool *simulated) { return sim.IoctlFd(fd, request, argument, simulated); },
        [&] { return ioctl(fd, request, argument); });
}

int PlatMtdClose(int fd)
{
#if !KEST_APPLIANCE
    kest::flashsim::device::CloseFd(fd);
#endif
    return close(fd);
}
