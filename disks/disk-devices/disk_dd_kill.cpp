/*
 * Kills the dd that FindRunningDD names for a disk. Finding none also returns 0, so success does
 * not tell whether anything was killed.
 */
#include <csignal>

#include "dd_progress_file.h"
#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTDiskDDKill(const char *szDisk)
{
    if (szDisk == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::disks::RunningDD dd;
    if (!kest::disks::FindRunningDD(szDisk, &dd)) {
        return 0;
    }
    // Only sends the signal; dd may still be exiting on return.
    if (kill(dd.pid, SIGKILL) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to kill %d, errno=%m", dd.pid);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}
