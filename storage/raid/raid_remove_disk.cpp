/*
 * Takes a member out of an array with mdadm, marking it faulty first when asked. In that case
 * KESTRaidRemoveDisk runs -f, polls LeftUse until the array no longer uses the member, and only
 * then runs -r. If the member stays in use or the disk list cannot be read, it stops with -1 and
 * -r is not run.
 */
#include <cstring>
#include <string>
#include <vector>

#include "kest_raid.h"
#include "core_clock.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

namespace {

// Six checks with a one-second pause between them make about five seconds of waiting at most.
constexpr int kFaultChecks = 6;

// 1 when the member has left the array's use (gone, faulty or crashed), 0
// while it is still in use, -1 when the members cannot be read.
int LeftUse(const char *szMdPath, const char *szPartPath)
{
    RAID_DISK_INFO *list = nullptr;
    if (KESTRaidDiskListGet(szMdPath, &list) != 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Failed to get disk list for %s, errno=0X%X", szMdPath,
                 QLIBCErrGet());
        return -1;
    }
    // Start from having left, so a member missing from the list counts as gone. The match is by
    // exact text: szPartPath must be spelled as in the disk list.
    int left = 1;
    for (const RAID_DISK_INFO *disk = list; disk != nullptr; disk = disk->pNext) {
        if (strcmp(disk->szDevPath, szPartPath) == 0 &&
            (disk->status & (RAID_DISK_NORMAL | RAID_DISK_REBUILDING | RAID_DISK_SPARE)) != 0) {
            left = 0;
        }
    }
    KESTRaidDiskListFree(list);
    return left;
}

int Run(const char *action, const char *szMdPath, const char *szPartPath)
{
    std::vector<std::string> argv = {"/sbin/mdadm", szMdPath, action, szPartPath};
    int status = kest::storage::RunCommand(argv);
    if (status != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to remove '%s' from '%s', WEXITSTATUS(err) = %d, err = %d",
                 szPartPath, szMdPath, status, kest::storage::WaitStatusOf(status));
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}

}  // namespace

// mdadm -r refuses active members, so failFirst may be 0 only for spares and members that have
// already failed.
int KESTRaidRemoveDisk(const char *szMdPath, const char *szPartPath, int failFirst)
{
    if (szMdPath == nullptr || szPartPath == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (failFirst) {
        if (Run("-f", szMdPath, szPartPath) != 0) {
            return -1;
        }
        // A member still in use is not taken out from under the array: the
        // caller must not reuse its partition.
        int left = 0;
        for (int check = 1; check <= kFaultChecks; ++check) {
            left = LeftUse(szMdPath, szPartPath);
            // An unreadable list (-1) ends the polling as well, and the last check is not followed
            // by a pause.
            if (left != 0 || check == kFaultChecks) {
                break;
            }
            kest::core::PauseSeconds(1);
        }
        if (left < 0) {
            return -1;
        }
        if (left == 0) {
            QLIB_LOG(LOG_DEBUG, "%s:%d Failed to fault dev %s, errno=0X%X", szPartPath,
                     QLIBCErrGet());
            QLIB_ERR_SET(QLIB_ERR_OPERATION);
            return -1;
        }
    }
    return Run("-r", szMdPath, szPartPath);
}
