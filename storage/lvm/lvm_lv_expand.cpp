/*
 * Resizes a volume of a group with lvextend. VolumeOfGroup builds the name and sets the error
 * state when it refuses one, so that path returns without logging again.
 */
#include <string>
#include <vector>

#include "kest_lvm.h"
#include "lvm_groups.h"
#include "qlib_defs.h"
#include "commands/storage_command.h"

int KESTLvmLvExpand(const char *szVgPath, const char *szLvName, uint64_t sizeMB)
{
    std::string volume;
    if (!kest::storage::VolumeOfGroup(szVgPath, szLvName, volume, KEST_CHECK_SITE)) {
        return -1;
    }
    std::vector<std::string> argv = {"/sbin/lvextend", "--alloc", "inherit", volume};
    if (sizeMB == 0) {
        // Every free extent of the group.
        argv.push_back("-l100%VG");
    } else {
        argv.push_back("--size");
        // Without a "+" the size is the volume's new total, not an amount to add: 2048 becomes
        // "2048M".
        argv.push_back(std::to_string(sizeMB) + "M");
    }
    static const char kLog[] = "/var/log/lv_log_expand";
    return kest::storage::RunOrLog(argv, "%s:%d Failed to do '%s'", QLIB_SOURCE_FILE, __LINE__,
                                   kLog, " > /var/log/lv_log_expand 2>&1")
               ? 0
               : -1;
}
