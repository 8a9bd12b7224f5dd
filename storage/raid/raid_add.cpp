/*
 * Adds a partition to an existing md array through mdadm. The array is looked up first because its
 * level decides the command: redundant levels take a plain add, a linear array has to be grown. A
 * level outside those, RAID0 included, is refused before anything runs.
 */
#include <string>
#include <vector>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "raid_members.h"
#include "shared_names.h"
#include "commands/storage_command.h"

int KESTRaidAdd(const char *szMdPath, const char *szPartPath)
{
    if (szMdPath == nullptr || szPartPath == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    RAID_INFO *info = kest::storage::ArrayToGrow(szMdPath);
    if (info == nullptr) {
        return -1;
    }
    // The level is copied out so that the info can be freed at once, leaving no later return path
    // to release it.
    int level = info->level;
    KESTRaidInfoFree(info);
    std::vector<std::string> argv;
    const char *output = nullptr;
    // Used just for the command text in the failure log. The run itself gets output, so the two
    // must be kept in step.
    const char *redirection = kest::storage::kToDevNull;
    switch (level) {
    case RAID_LEVEL_RAID1:
    case RAID_LEVEL_RAID5:
    case RAID_LEVEL_RAID6:
    case RAID_LEVEL_RAID10:
        argv = {"/sbin/mdadm", szMdPath, "-a", szPartPath};
        output = KEST_RAID_ADD_LOG;
        redirection = " > " KEST_RAID_ADD_LOG " 2>&1";
        break;
    case RAID_LEVEL_LINEAR:
        // A linear array has no redundancy to rebuild onto a new disk; --grow appends the disk's
        // space to the end.
        argv = {"/sbin/mdadm", "--grow", szMdPath, "-a", szPartPath};
        break;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d Bad raid level to add disk: %d", level);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int status = kest::storage::RunCommand(argv, output);
    if (status != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to '%s', WEXITSTATUS(err) = %d, ret = %d",
                 kest::core::CommandText(argv, redirection).c_str(), status,
                 kest::storage::WaitStatusOf(status));
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}
