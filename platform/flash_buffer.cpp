#include <cerrno>
#include <unistd.h>

#include "flash_sim_device.h"
#include "plat_flash_buffer.h"

#if defined(__arm__)
#include <sys/syscall.h>
#endif

namespace {
// The appliance kernel's number; other kernels do not have the call.
constexpr long kFlashBufferCall = 405;
}  // namespace

int PlatFlashBuffer(int allocate)
{
    bool simulated = false;
    int result = kest::flashsim::device::Buffer("/dev", allocate ? 1 : 0, &simulated);
    if (simulated) {
        return result;
    }
#if defined(__arm__)
    return syscall(kFlashBufferCall, allocate ? 1 : 0) == 0 ? 0 : -1;
#else
    (void)kFlashBufferCall;
    errno = ENOSYS;
    return -1;
#endif
}
