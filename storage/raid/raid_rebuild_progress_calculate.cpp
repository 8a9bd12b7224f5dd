/*
 * Adds up rebuild progress over several arrays. A pending array counts toward the total but has no
 * done part: one running at 300 of 1000 and one pending with 500 give 300 of 1500. One failed
 * array fails the whole call, and the outputs are then left unwritten.
 */
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTRaidRebuildProgressCalculate(const QLIBSZLIST *pPaths, uint64_t *pDone, uint64_t *pTotal)
{
    if (pPaths == nullptr || pDone == nullptr || pTotal == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    uint64_t done = 0;
    uint64_t total = 0;
    for (int i = 0; i < QLIBCSzListCount(pPaths); ++i) {
        const char *path = QLIBCSzListItem(pPaths, i);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s, errno=%m", path);
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
            return -1;
        }
        RAID_SYNC_STATUS sync{};
        int rc = KESTRaidRebuildStatusGet(fd, &sync);
        close(fd);
        if (rc != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get rebuilding status for %s, errno=0X%X", path,
                     QLIBCErrGet());
            return -1;
        }
        // Idle arrays add nothing, so both sums can end as 0 and a caller must check the total
        // before dividing.
        if (sync.state == RAID_SYNC_RUNNING) {
            done += sync.done;
        }
        if (sync.state == RAID_SYNC_RUNNING || sync.state == RAID_SYNC_PENDING) {
            total += sync.total;
        }
    }
    *pDone = done;
    *pTotal = total;
    return 0;
}
