/*
 * Makes the vendor's share-directory call with two fixed trailing arguments, or hands the path to
 * the simulation.
 */
#include <unistd.h>

#include "plat_vendor_file.h"
#include "vendor_syscall.h"

#if !KEST_APPLIANCE
#include "sim/fs_sim_device.h"
#endif

int PlatShareDirCall(const char *path)
{
#if KEST_APPLIANCE
    return static_cast<int>(syscall(kest::platform::kSysKestShareDir, path, -1, 2));
#else
    return kest::fssim::device::ShareDirCall(path);
#endif
}
