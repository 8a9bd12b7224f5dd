// A fresh folder of root's alone, in root's own work folder in /tmp.

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "errno_keeper.h"
#include "file_trust.h"
#include "qlib_log.h"
#include "shared_names.h"
#include "tree_path.h"
#include "tree_private.h"
#include "unique_fd.h"

namespace kest::core {

bool PrivateWorkFolder::Make()
{
    // Root's own folder there, nobody else's to write, or a fresh one put in
    // its place: the folder opened below is the one judged.
    base::UniqueFd judged(OpenSharedFolder(KEST_PRIVATE_WORK_FOLDER, 0700));
    struct stat st;
    if (!judged.Valid() || fstat(judged.Get(), &st) != 0 ||
        !parent_.OpenRootAs(KEST_PRIVATE_WORK_FOLDER, NodeIdOf(st))) {
        base::ErrnoKeeper keep;
        QLIB_LOG(LOG_ERR, "%s:%d No private work folder, errno=%m");
        return false;
    }
    for (int tries = 0; tries < 16; ++tries) {
        name_ = FreshTreeName();
        if (parent_.MakeFolder(name_.c_str(), 0700, &work_)) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    base::ErrnoKeeper keep;
    name_.clear();
    QLIB_LOG(LOG_ERR, "%s:%d No private work folder, errno=%m");
    return false;
}

std::string PrivateWorkFolder::PathOf(const char *name) const
{
    return work_.PathOf(name);
}

PrivateWorkFolder::~PrivateWorkFolder()
{
    if (!work_.Valid()) {
        return;
    }
    base::ErrnoKeeper keep;
    const NodeId id = work_.Id();
    RemoveTree(parent_, name_.c_str(), &id);
}

}  // namespace kest::core
