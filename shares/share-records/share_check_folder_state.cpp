#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "kest_share.h"
#include "qlib_err.h"
#include "tree_path.h"
#include "tree_walk.h"

int KESTShareCheckFolderState(const char *szPath)
{
    if (szPath == nullptr || strlen(szPath) <= 1 || szPath[0] != '/') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Reached as root reaches a share's folders: a link that a user could
    // have laid on the way, or at the name itself, is refused (logged), never
    // followed to a folder that is not the share's.
    kest::core::Folder folder;
    if (!kest::core::OpenTreeFolder(szPath, &folder)) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return 0;
        }
        QLIB_ERR_SET(errno == ELOOP ? QLIB_ERR_INVALID_PATH : QLIB_ERR_STAT_FAILED);
        return -1;
    }
    return 1;
}
