/*
 * Appends the names of a group's physical volumes, as vgs prints them, to a list the caller has
 * already allocated. If a push fails, the names added before it stay in the list.
 */
#include "kest_lvm.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

int KESTLvmVgSbEnumPv(const char *szVgPath, PQLIBSZLIST *ppList)
{
    if (szVgPath == nullptr || ppList == nullptr || *ppList == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::storage::CommandOutput vgs({"/sbin/vgs", "--noheading", "-o", "pv_name", szVgPath});
    if (!vgs.Started()) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to do '/sbin/vgs --noheading -o pv_name %s 2>/dev/null'",
                 szVgPath);
        QLIB_ERR_SET(QLIB_ERR_FORK_FAILED);
        return -1;
    }
    // The tool indents every name by two blanks.
    for (std::string line; vgs.NextLine(line);) {
        // "  /dev/md2" is stored as "/dev/md2"; a line of two characters or fewer holds no name
        // and is skipped.
        if (line.size() > 2 && QLIBCSzListPush(ppList, line.c_str() + 2) < 0) {
            return -1;
        }
    }
    return 0;
}
