#include "kest_platform_stat.h"

#include <unistd.h>

#include "sim/stat_simulation.h"
#include "vendor_syscall.h"

int KESTFStat(int fd, unsigned int flags, KESTSTAT *st)
{
#if KEST_APPLIANCE
    return static_cast<int>(syscall(kest::platform::kSysKestFStat, fd, flags, st));
#else
    return kest::platform::SimulatedStat({nullptr, fd, true}, flags, st);
#endif
}
