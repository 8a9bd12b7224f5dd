/*
 * Extended stat of a path, following a final symbolic link; the simulation gets AT_FDCWD where
 * KESTFStat passes its descriptor.
 */
#include "kest_platform_stat.h"

#include <fcntl.h>
#include <unistd.h>

#include "vendor_syscall.h"

#if !KEST_APPLIANCE
#include "sim/stat_simulation.h"
#endif

int KESTStat(const char *path, unsigned int flags, KESTSTAT *st)
{
#if KEST_APPLIANCE
    return static_cast<int>(syscall(kest::platform::kSysKestStat, path, flags, st));
#else
    return kest::platform::SimulatedStat({path, AT_FDCWD, true}, flags, st);
#endif
}
