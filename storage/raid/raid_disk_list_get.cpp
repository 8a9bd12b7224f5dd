/*
 * Lists the members of an array by globbing its dev-* directories in sysfs and turning each match
 * into a node with KESTRaidDiskCreate. The caller owns the resulting list, which is null when
 * there are no members.
 */
#include <cerrno>
#include <cstdio>
#include <glob.h>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "md_names.h"

int KESTRaidDiskListGet(const char *szDevPath, RAID_DISK_INFO **ppList)
{
    if (szDevPath == nullptr || ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int number = 0;
    if (!kest::storage::MdNumberOf(szDevPath, &number)) {
        QLIB_LOG(LOG_ERR, "%s:%d invalide path %s, errno=%m", szDevPath);
        QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
        return -1;
    }
    char pattern[64];
    snprintf(pattern, sizeof pattern, "/sys/block/md%d/md/dev-*", number);
    glob_t found{};
    int rc = glob(pattern, 0, nullptr, &found);
    // No match is an empty result rather than an error, and an array that does not exist ends here
    // as well.
    if (rc == GLOB_NOMATCH) {
        globfree(&found);
        *ppList = nullptr;
        return 0;
    }
    if (rc != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to glob '%s', errno=%m", pattern);
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        globfree(&found);
        return -1;
    }
    RAID_DISK_INFO *list = nullptr;
    for (size_t i = 0; i < found.gl_pathc; ++i) {
        RAID_DISK_INFO *disk = nullptr;
        if (KESTRaidDiskCreate(found.gl_pathv[i], &disk) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to create disk info from %s ,errno=0X%X",
                     found.gl_pathv[i], QLIBCErrGet());
            // One unreadable member does not fail the call, so the list may be shorter than the
            // number of directories.
            continue;
        }
        // Pushing at the head reverses glob's sorted order: dev-sda3 and dev-sdb3 come out as
        // sdb3, then sda3.
        KESTRaidDiskListPush(&list, disk);
    }
    globfree(&found);
    *ppList = list;
    return 0;
}
