/*
 * Extended stat of an open descriptor: the vendor system call on the appliance, elsewhere the
 * simulation, given a null path.
 */
#include "kest_platform_stat.h"

#include <unistd.h>

#include "vendor_syscall.h"

#if !KEST_APPLIANCE
#include "sim/stat_simulation.h"
#endif

int KESTFStat(int fd, unsigned int flags, KESTSTAT *st)
{
#if KEST_APPLIANCE
    return static_cast<int>(syscall(kest::platform::kSysKestFStat, fd, flags, st));
#else
    return kest::platform::SimulatedStat({nullptr, fd, true}, flags, st);
#endif
}
