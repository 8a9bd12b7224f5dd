#include <cerrno>
#include <unistd.h>

#include "plat_flash_buffer.h"

#if KEST_APPLIANCE

namespace {
// The appliance kernel's number. Other kernels give it to calls of their own
// (on 32-bit ARM it adjusts a clock), so only an appliance build makes it.
constexpr long kFlashBufferCall = 405;
}  // namespace

int PlatFlashBuffer(int allocate)
{
    return syscall(kFlashBufferCall, allocate ? 1 : 0) == 0 ? 0 : -1;
}

#else

#include "sim/flash_sim_device.h"

// Beside a simulated flash the simulation answers; elsewhere the call is
// one this kernel does not have.
int PlatFlashBuffer(int allocate)
{
    bool simulated = false;
    int result = kest::flashsim::device::Buffer("/dev", allocate ? 1 : 0, &simulated);
    if (simulated) {
        return result;
    }
    errno = ENOSYS;
    return -1;
}

#endif
