/*
 * Leaves a folder at a path, working from its parent held open: an existing folder either stays
 * untouched or is removed with its contents and made anew, and a missing one is made.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "qlib_err.h"
#include "qlib_log.h"
#include "share_folder.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace {

// Takes errno by value, so the logging cannot change it before a full disk is told apart from
// other failures.
int MkdirFailed(const char *szPath, int err)
{
    QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir : %s , reason=%s", szPath, strerror(err));
    QLIB_ERR_SET(err == ENOSPC ? QLIB_ERR_NO_SPACE : QLIB_ERR_MKDIR_FAILED);
    return -1;
}

}  // namespace

int ShareSetDestFolder(const char *szPath, int blKeep, mode_t mode)
{
    if (szPath == nullptr || szPath[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::core::Folder parent;
    std::string name;
    if (!kest::core::OpenTreeParent(szPath, &parent, &name)) {
        return MkdirFailed(szPath, errno);
    }
    struct stat st;
    if (parent.StatChild(name.c_str(), &st) && S_ISDIR(st.st_mode)) {
        // Keeping a folder also keeps its permissions: mode applies only to one made below.
        if (blKeep) {
            return 0;
        }
        const kest::core::NodeId id = kest::core::NodeIdOf(st);
        if (!kest::core::RemoveTree(parent, name.c_str(), &id)) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to rmdir : %s", szPath);
            QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
            return -1;
        }
    }
    kest::core::Folder made;
    if (!parent.MakeFolder(name.c_str(), mode, &made)) {
        return MkdirFailed(szPath, errno);
    }
    return 0;
}
