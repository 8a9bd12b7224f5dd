#include "share_enc_folders.h"

#include <string>
#include <sys/stat.h>

#include "kest_share_enc.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share-changes/share_set_steps.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace kest::shares::enc {

int FolderReady(const char *path)
{
    int state = KESTShareCheckFolderState(path);
    if (state < 0) {
        return -1;
    }
    if (state == 0) {
        // What stands at the name goes as it is (a link as a link); the new
        // folder is given its mode through its own descriptor.
        kest::core::Folder parent;
        kest::core::Folder made;
        std::string name;
        struct stat st;
        bool reached = kest::core::OpenTreeParent(path, &parent, &name);
        if (reached && parent.StatChild(name.c_str(), &st) && !S_ISDIR(st.st_mode)) {
            parent.RemoveFile(name.c_str());
        }
        if (!reached || !parent.MakeFolder(name.c_str(), 0700, &made)) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir(%s)", path);
            QLIB_ERR_SET(QLIB_ERR_MKDIR_FAILED);
            return -1;
        }
        fchmod(made.Fd(), 0777);
    }
    return 0;
}

bool HasEntries(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) && ShareFolderOccupied(path);
}

}  // namespace kest::shares::enc
