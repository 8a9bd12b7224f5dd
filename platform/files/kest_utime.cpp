/*
 * Sets a path's creation time by the vendor system call on the appliance and through the
 * simulation elsewhere.
 */
#include "kest_platform_stat.h"

#include <unistd.h>

#include "vendor_syscall.h"

#if !KEST_APPLIANCE
#include "sim/stat_simulation.h"
#endif

int KESTUtime(const char *path, const KESTTIMESPEC *crtime)
{
#if KEST_APPLIANCE
    return static_cast<int>(syscall(kest::platform::kSysKestUtime, path, crtime));
#else
    return kest::platform::SimulatedSetCrtime(path, crtime);
#endif
}
