// The GPIO attribute of an expansion-unit chip: sysfs on the appliance, the
// simulated chip where the host directory is a plain folder.

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "plat_ebox_gpio.h"

#if !KEST_APPLIANCE
#include "path_parts.h"
#include "plat_statfs.h"
#include "sim/ebox_gpio_sim_device.h"

namespace {

bool OnSysfs(const std::string &path)
{
    struct statfs fs;
    // A directory that cannot be examined is left to the real write, which
    // then fails as it would on the appliance.
    return PlatStatfs(kest::base::PathFolder(path).c_str(), &fs) != 0 ||
           PlatStatfsMagic(&fs) == SYSFS_MAGIC;
}

}  // namespace
#endif

int PlatEBoxGpioWrite(const char *path, unsigned int value)
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
#if !KEST_APPLIANCE
    if (!OnSysfs(path)) {
        return kest::gpiosim::device::Write(path, value);
    }
#endif
    // An attribute is never created: a missing one means no such chip.
    int fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    char text[16];
    int length = snprintf(text, sizeof text, "0x%x", value);
    bool written = write(fd, text, static_cast<size_t>(length)) == length;
    int saved = errno;
    bool closed = close(fd) == 0;
    if (!written) {
        errno = saved;
    }
    return written && closed ? 0 : -1;
}
