/*
 * Reads the caller's nice value and I/O priority, in the form KESTHASetPriority takes back.
 */
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "kest_ha.h"
#include "qlib_err.h"

int KESTHAGetPriority(int *pNice, int *pIoprio)
{
    if (pNice == nullptr || pIoprio == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // glibc has no ioprio_get wrapper, hence the raw syscall and local constant.
    constexpr int kWhoProcess = 1;
    *pNice = getpriority(PRIO_PROCESS, 0);
    *pIoprio = static_cast<int>(syscall(SYS_ioprio_get, kWhoProcess, getpid()));
    return 1;
}
