#include <cerrno>
#include <cstdio>
#include <sys/xattr.h>
#include <unistd.h>

#include "plat_vendor_file.h"
#include "sim/smb_attr_sim.h"
#include "vendor_syscall.h"

int PlatSmbHiddenSet(const char *path, int operation)
{
    if (operation != KEST_SMB_HIDDEN_SET && operation != KEST_SMB_HIDDEN_CLEAR) {
        errno = EINVAL;
        return -1;
    }
#if KEST_APPLIANCE
    return syscall(kest::platform::kSysKestSmbHidden, path, operation) < 0 ? -1 : 0;
#else
    uint32_t bits = kest::platform::SimulatedSmbBits(path, -1, true);
    if (operation == KEST_SMB_HIDDEN_SET) {
        bits |= KEST_SMB_HIDDEN;
    } else {
        bits &= ~static_cast<uint32_t>(KEST_SMB_HIDDEN);
    }
    char text[16];
    int n = snprintf(text, sizeof text, "%u", static_cast<unsigned>(bits));
    return setxattr(path, kest::platform::kSmbAttr, text, static_cast<size_t>(n), 0);
#endif
}
