/*
 * Collects the /dev/md paths of the running arrays from the entries in /sys/block. A name that
 * parses, such as /sys/block/md2, becomes /dev/md2 and is kept only if KESTRaidIsDetected returns
 * 1.
 */
#include <cstdio>
#include <glob.h>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTRaidPathEnum(PQLIBSZLIST *ppPaths)
{
    if (ppPaths == nullptr || *ppPaths == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    glob_t found{};
    int rc = glob("/sys/block/md*", 0, nullptr, &found);
    if (rc != 0) {
        globfree(&found);
        // A system with no md devices is a normal case: success with nothing added.
        if (rc == GLOB_NOMATCH) {
            return 0;
        }
        QLIB_LOG(LOG_ERR, "%s:%d failed to glob '%s', errno=%m", "/sys/block/md*");
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return -1;
    }
    int result = 0;
    for (size_t i = 0; i < found.gl_pathc && result == 0; ++i) {
        int number = 0;
        // Names such as md_d0 have no number right after md and are passed over.
        if (sscanf(found.gl_pathv[i], "/sys/block/md%d", &number) != 1) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to parse raid path %s, errno=%m", found.gl_pathv[i]);
            continue;
        }
        char path[32];
        snprintf(path, sizeof path, "/dev/md%d", number);
        if (KESTRaidIsDetected(path) == 1 && QLIBCSzListPush(ppPaths, path) < 0) {
            result = -1;
        }
    }
    globfree(&found);
    return result;
}
