/*
 * Extended stat that does not follow a final symbolic link; the false given to the simulation is
 * KESTStat's true.
 */
#include "kest_platform_stat.h"

#include <fcntl.h>
#include <unistd.h>

#include "sim/stat_simulation.h"
#include "vendor_syscall.h"

int KESTLStat(const char *path, unsigned int flags, KESTSTAT *st)
{
#if KEST_APPLIANCE
    return static_cast<int>(syscall(kest::platform::kSysKestLStat, path, flags, st));
#else
    return kest::platform::SimulatedStat({path, AT_FDCWD, false}, flags, st);
#endif
}
