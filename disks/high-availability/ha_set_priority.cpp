/*
 * Applies both priorities to the caller; the result is that of ioprio_set alone, -1 on failure.
 */
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "kest_ha.h"

int KESTHASetPriority(int nice, int ioprio)
{
    constexpr int kWhoProcess = 1;
    setpriority(PRIO_PROCESS, 0, nice);
    return static_cast<int>(syscall(SYS_ioprio_set, kWhoProcess, getpid(), ioprio));
}
