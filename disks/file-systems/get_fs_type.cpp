/*
 * Names the kind of file system under a path by its statfs magic. The current directory stands in
 * for a null path, and for a missing one if blUseCwd is set.
 */
#include <cerrno>

#include "fs_kinds.h"
#include "kest_fs.h"
#include "plat_statfs.h"
#include "qlib_log.h"

int KESTGetFSType(const char *szPath, int blUseCwd)
{
    struct statfs st;
    bool known = false;
    if (szPath != nullptr) {
        if (PlatStatfs(szPath, &st) == 0) {
            known = true;
        } else if (errno != ENOENT || !blUseCwd) {
            return KEST_FS_UNKNOWN;
        }
    }
    if (!known && PlatStatfs(".", &st) != 0) {
        // Logging may change errno, which the caller may want.
        int err = errno;
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) statfs failed");
        errno = err;
        return KEST_FS_UNKNOWN;
    }
    return kest::disks::FSIdFromMagic(PlatStatfsMagic(&st));
}
