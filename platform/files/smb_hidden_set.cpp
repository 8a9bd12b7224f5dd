/*
 * Passes a hidden-attribute operation on a path to the vendor system call or the simulation.
 */
#include <cerrno>
#include <unistd.h>

#include "plat_vendor_file.h"
#include "vendor_syscall.h"

#if !KEST_APPLIANCE
#include "sim/smb_attr_sim.h"
#endif

int PlatSmbHiddenSet(const char *path, int operation)
{
    // Tested ahead of the build split, so both builds refuse other operations alike.
    if (operation != KEST_SMB_HIDDEN_SET && operation != KEST_SMB_HIDDEN_CLEAR) {
        errno = EINVAL;
        return -1;
    }
#if KEST_APPLIANCE
    return syscall(kest::platform::kSysKestSmbHidden, path, operation) < 0 ? -1 : 0;
#else
    return kest::platform::SimulatedSmbHiddenSet(path, operation);
#endif
}
