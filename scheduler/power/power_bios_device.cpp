// The BIOS device as the power-schedule functions hold it.

#include <cerrno>

#include "plat_bios.h"
#include "power_sched.h"
#include "qlib_err.h"

namespace kest::scheduler {

BiosDevice::BiosDevice() : fd(KESTBiosOpen())
{
    if (!fd.Valid()) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
    }
}

int BiosDevice::Ioctl(unsigned long request, void *argument) const
{
    int result = PlatBiosIoctl(fd.Get(), request, argument);
    if (result < 0) {
        QLIB_ERR_SET(QLIBCErrFromErrno(errno, 1, QLIB_ERR_IO));
    }
    return result;
}

}  // namespace kest::scheduler
