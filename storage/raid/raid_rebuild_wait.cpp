/*
 * Blocks until an array's sync has ended and then judges its status against a mask. The array is
 * read anew every 30 seconds, with no overall time limit while a sync runs or is pending. Failed
 * reads and a lingering degraded status each have their own limited number of polls.
 */
#include "kest_raid.h"
#include "core_clock.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

constexpr unsigned kPollSeconds = 30;
constexpr int kFailedReadsTolerated = 5;
// A sync that ended with every designed slot active may still show degraded
// for a moment.
constexpr int kDegradedPolls = 6;

}  // namespace

int KESTRaidRebuildWait(const char *szMdPath, int acceptedMask)
{
    if (szMdPath == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int failedReads = 0;
    int degradedPolls = 0;
    for (;;) {
        RAID_INFO *info = nullptr;
        int read = KESTRaidInfoGet(szMdPath, &info);
        // An array that is not running counts as a failed read too. The count covers the whole
        // wait: the first five are each followed by a pause, the sixth gives up.
        if (read != 1) {
            if (++failedReads > kFailedReadsTolerated) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to get %s info, error=[0x%X], return=%d, retry=%d",
                         szMdPath, QLIBCErrGet(), read, failedReads);
                return -1;
            }
            kest::core::PauseSeconds(kPollSeconds);
            continue;
        }
        bool syncing = info->sync.state != RAID_SYNC_NONE;
        // With 4 designed disks, no spares and 4 active, degraded is given up to 6 more polls,
        // about 3 minutes, before it is judged.
        bool settling = !syncing && info->status == RAID_STATUS_DEGRADED &&
                        info->designedDisks - info->spareDisks == info->activeDisks &&
                        degradedPolls < kDegradedPolls;
        int status = info->status;
        int rebuilding = KESTRaidDiskCount(info->pDiskList, RAID_DISK_REBUILDING);
        KESTRaidInfoFree(info);
        if (settling) {
            degradedPolls += 1;
        }
        if (syncing || settling) {
            kest::core::PauseSeconds(kPollSeconds);
            continue;
        }
        // A mask of 0 accepts whatever status the array ended with.
        if (acceptedMask == 0 || (status & acceptedMask) != 0) {
            return 0;
        }
        QLIB_LOG(LOG_DEBUG, "%s:%d %s build error, status is %d, rebuilding: %d", szMdPath, status,
                 rebuilding);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
}
