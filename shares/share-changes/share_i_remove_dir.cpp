/*
 * Removes a share folder through its parent's descriptor and then drops its metadata. The folder
 * is identified first, and RemoveTree gets that identity along with the name. A failed removal
 * still returns 1, so callers must look at the error code or the path itself.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "kest_ea_copy.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_folder.h"
#include "tree_path.h"
#include "tree_walk.h"

int SHAREIRemoveDir(const char *szPath, int type)
{
    if (szPath == nullptr || type < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad arguments; type = [%d], szPath = [%s]\n", type,
                 szPath != nullptr ? szPath : "(null)");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (type & KEST_SHARE_DIR_KEEP) {
        return 1;
    }
    if (strncmp(szPath, "/volume", 7) != 0) {
        return 1;
    }
    kest::core::Folder parent;
    std::string name;
    struct stat st;
    if (!kest::core::OpenTreeParent(szPath, &parent, &name) ||
        !parent.StatChild(name.c_str(), &st)) {
        // A path that is already gone counts as done and sets no error here.
        if (errno == ENOENT || errno == ENOTDIR) {
            return 1;
        }
        QLIB_LOG(LOG_ERR, "%s:%d Failed to remove %s", szPath);
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
        return 1;
    }
    const kest::core::NodeId id = kest::core::NodeIdOf(st);
    if (!kest::core::RemoveTree(parent, name.c_str(), &id)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to remove %s", szPath);
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return 1;
    }
    // Reached only after the tree is gone, so a folder that could not be removed keeps its
    // metadata.
    KESTEARemove(szPath, -1, nullptr);
    return 1;
}
