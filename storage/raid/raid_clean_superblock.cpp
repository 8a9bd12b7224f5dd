/*
 * Wipes the RAID superblock from the "sd" devices in /proc/partitions that carry a given array
 * UUID. Device names come from a grep over that file; each is checked by reading its superblock
 * before anything is zeroed. The public function checks its arguments and drops the result, so its
 * callers learn of a failure from the log.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "raid_members.h"
#include "commands/storage_command.h"

namespace kest::storage {

int CleanRaidSuperblocks(const char *uuid)
{
    CommandOutput grep({"/bin/grep", "sd", "/proc/partitions"});
    if (!grep.Started()) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to do '%s'", "/bin/grep sd /proc/partitions");
        QLIB_ERR_SET(QLIB_ERR_FORK_FAILED);
        return -1;
    }
    char line[256];
    while (fgets(line, sizeof line, grep.Stream()) != nullptr) {
        // The newline would otherwise become part of the device path.
        line[strcspn(line, "\n")] = '\0';
        // The name is the last column, so the text from "sd" onward is the whole name: a line
        // ending in "1234 sda3" gives "sda3".
        const char *name = strstr(line, "sd");
        if (name == nullptr) {
            continue;
        }
        std::string partition = std::string("/dev/") + name;
        RAID_SUPERBLOCK sb{};
        // Devices without a readable superblock, or with another array's UUID, are passed over and
        // left untouched.
        if (KESTRaidSuperblockGet(partition.c_str(), &sb) != 1 || strcmp(sb.szUUID, uuid) != 0) {
            continue;
        }
        if (KESTRaidZeroSuperblock(partition.c_str()) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to clean suerblock of '%s'", partition.c_str());
            // Stops at the first device that cannot be wiped; matching devices further down keep
            // their superblocks.
            return -1;
        }
        QLIB_LOG(LOG_ERR, "%s:%d [Info] Clean RAID superblock on '%s'", partition.c_str());
    }
    return 0;
}

}  // namespace kest::storage

void KESTRaidCleanSuperblock(const RAID_INFO *pInfo, const char *szUUID)
{
    if (pInfo == nullptr || szUUID == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return;
    }
    kest::storage::CleanRaidSuperblocks(szUUID);
}
