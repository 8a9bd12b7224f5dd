// A staged copy taken from "@tmp", where users may rename its folders, into
// its target's place: by the descriptors of both folders, checked to be the
// copy that was made.

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "file_copy_steps.h"
#include "path_parts.h"
#include "qlib_log.h"
#include "tree_walk.h"

namespace kest::shares::copy {

bool PutStagedCopy(const std::string &copy, const std::string &target, const CopiedFiles *copied,
                   mode_t mode)
{
    core::Folder staging;
    core::Folder place;
    if (!staging.OpenRoot(base::PathFolder(copy)) || !place.OpenRoot(base::PathFolder(target))) {
        return false;
    }
    return PutStagedCopyAt(staging, base::PathName(copy), place, base::PathName(target), copied,
                           mode);
}

bool PutStagedCopyAt(const core::Folder &staging, const std::string &name,
                     const core::Folder &place, const std::string &targetName,
                     const CopiedFiles *copied, mode_t mode)
{
    const std::string copy = staging.PathOf(name.c_str());
    const std::string target = place.PathOf(targetName.c_str());
    struct stat st;
    if (!staging.StatChild(name.c_str(), &st)) {
        return false;
    }
    core::NodeId made;
    if (!S_ISDIR(st.st_mode) || (copied != nullptr && (!copied->CopyFolders().Find("", &made) ||
                                                       made != core::NodeIdOf(st)))) {
        QLIB_LOG(LOG_ERR, "%s:%d [%s] is not the copy that was made; it is not put in place",
                 copy.c_str());
        errno = ESTALE;
        return false;
    }
    if (!staging.Rename(name.c_str(), place, targetName.c_str(), RENAME_NOREPLACE)) {
        // A file system without the flag: the place was cleared just before.
        struct stat there;
        if (errno != EINVAL || place.StatChild(targetName.c_str(), &there) ||
            !staging.Rename(name.c_str(), place, targetName.c_str(), 0)) {
            return false;
        }
    }
    // The name may have been given to another folder after the check: what
    // came is not the share's data, and goes back.
    core::Folder moved;
    if (!place.OpenFolderAs(targetName.c_str(), core::NodeIdOf(st), &moved)) {
        int err = errno;
        QLIB_LOG(LOG_ERR, "%s:%d [%s] was taken for [%s] but is not the copy that was made",
                 copy.c_str(), target.c_str());
        if (err == ESTALE &&
            !place.Rename(targetName.c_str(), staging, name.c_str(), RENAME_NOREPLACE)) {
            QLIB_LOG(LOG_ERR, "%s:%d [%s] left in place, reason=[(%d)%m]", target.c_str(), errno);
        }
        errno = err;
        return false;
    }
    if (fchmod(moved.Fd(), mode) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to chmod [%s], reason=[(%d)%m]", target.c_str(), errno);
    }
    return true;
}

}  // namespace kest::shares::copy
