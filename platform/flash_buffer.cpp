#include <cerrno>
#include <unistd.h>

#include "flash_sim_device.h"
#include "plat_flash_buffer.h"

namespace {
// The appliance kernel's number. Other kernels give it to calls of their own
// (on 32-bit ARM it adjusts a clock), so only an appliance build makes it.
constexpr long kFlashBufferCall = 405;
}  // namespace

int PlatFlashBuffer(int allocate)
{
    bool simulated = false;
    int result = kest::flashsim::device::Buffer("/dev", allocate ? 1 : 0, &simulated);
    if (simulated) {
        return result;
    }
#if KEST_APPLIANCE
    return syscall(kFlashBufferCall, allocate ? 1 : 0) == 0 ? 0 : -1;
#else
    (void)kFlashBufferCall;
    errno = ENOSYS;
    return -1;
#endif
}
