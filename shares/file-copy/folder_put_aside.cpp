#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "kest_ea_copy.h"
#include "kest_file_copy.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share-changes/share_set_steps.h"

namespace {

// The rename, never over a name that is there: a folder others can write
// may gain the name meanwhile.
int RenameNoReplace(const char *from, const char *to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    // A file system without the flag: checked just before.
    struct stat st;
    if (lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from, to);
}

}  // namespace

int KESTFolderPutAside(const char *szPath, char *szAside, int cbAside)
{
    if (szPath == nullptr || szPath[0] == '\0' || szAside == nullptr || cbAside <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    szAside[0] = '\0';
    // Nothing, or an empty folder, is not in anyone's way.
    if (!kest::shares::ShareFolderOccupied(szPath)) {
        return 0;
    }
    for (int n = 1; n <= KEST_PUT_ASIDE_MAX; ++n) {
        int length = snprintf(szAside, static_cast<size_t>(cbAside), "%s.stale.%d", szPath, n);
        if (length < 0 || length >= cbAside) {
            QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        if (RenameNoReplace(szPath, szAside) == 0) {
            // Its metadata beside it goes along, out of the way of what takes
            // the name.
            KESTEARename(szPath, szAside, -1, nullptr);
            QLIB_LOG(LOG_WARNING, "%s:%d [%s] was in the way; it is kept as [%s]", szPath, szAside);
            return 1;
        }
        if (errno != EEXIST && errno != ENOTEMPTY && errno != ENOTDIR && errno != EISDIR) {
            int error = errno;
            QLIB_LOG(LOG_ERR, "%s:%d failed to put [%s] aside as [%s], reason=[(%d)%m]", szPath,
                     szAside, error);
            QLIB_ERR_SET(QLIBCErrFromErrno(error, 0, QLIB_ERR_RENAME_FAILED));
            szAside[0] = '\0';
            return -1;
        }
    }
    QLIB_ERR_SET(QLIB_ERR_ALREADY_EXISTS);
    szAside[0] = '\0';
    return -1;
}
