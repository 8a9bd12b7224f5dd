/*
 * Grows an array to more member devices by starting an mdadm reshape. The current device count is
 * read from the array and the added disks are put on top. RAID5 and RAID6 also get a backup file,
 * named after the array and the current time.
 */
#include <ctime>
#include <string>
#include <vector>

#include "kest_raid.h"
#include "core_clock.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "raid_members.h"
#include "commands/storage_command.h"

namespace {

constexpr const char *kBackupDir = "/etc/raid/bkp_reshape";

// "--backup-file=/etc/raid/bkp_reshape/md2_20240131_235959" of the array, now.
std::string BackupOption(int mdNum)
{
    // mdadm does not create the directory itself. The result is not checked here; a missing
    // directory shows up when mdadm runs.
    kest::storage::RunCommand({"/bin/mkdir", "-p", kBackupDir});
    time_t now = time(nullptr);
    struct tm local {};
    char stamp[32] = "";
    // If the local time cannot be had, stamp stays empty and the name ends in "_".
    if (localtime_r(&now, &local) != nullptr) {
        strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    }
    return std::string("--backup-file=") + kBackupDir + "/md" + std::to_string(mdNum) + "_" + stamp;
}

}  // namespace

int KESTRaidDevCountChange(const char *szMdPath, int addedDisks)
{
    if (szMdPath == nullptr || addedDisks < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters: diskCount=%d ", addedDisks);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    RAID_INFO *info = kest::storage::ArrayToGrow(szMdPath);
    if (info == nullptr) {
        return -1;
    }
    std::vector<std::string> argv = {"/sbin/mdadm", "--grow", szMdPath, "-n",
                                     std::to_string(info->designedDisks + addedDisks)};
    // During a reshape of these levels mdadm may save the stripes being rewritten to this file, so
    // that an interruption does not lose them.
    if (info->level == RAID_LEVEL_RAID5 || info->level == RAID_LEVEL_RAID6) {
        argv.push_back(BackupOption(info->mdNum));
    }
    // argv holds its own strings, so nothing in it points into info any more.
    KESTRaidInfoFree(info);
    int status = kest::storage::RunCommand(argv);
    if (status != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d mdadm failed to [%s], errno=%d",
                 kest::core::CommandText(argv, " >/dev/null 2>&1").c_str(), status);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    // The reshape takes a moment to show.
    kest::core::PauseSeconds(2);
    return 0;
}
