#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "kest_ea_copy.h"
#include "path_parts.h"
#include "kest_file_copy.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "file_copy_steps.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace {

// The rename within the folder held, never over a name that is there: a
// folder others can write may gain the name meanwhile.
bool RenameNoReplace(const kest::core::Folder &folder, const char *from, const char *to)
{
    if (folder.Rename(from, folder, to, RENAME_NOREPLACE)) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: checked just before.
    struct stat st;
    if (folder.StatChild(to, &st)) {
        errno = EEXIST;
        return false;
    }
    return folder.Rename(from, folder, to, 0);
}

// Something in the way: a folder with entries, or anything but a folder.
bool Occupied(const kest::core::Folder &folder, const std::string &name)
{
    struct stat st;
    if (!folder.StatChild(name.c_str(), &st)) {
        return false;
    }
    kest::core::Folder child;
    std::vector<std::string> entries;
    return !S_ISDIR(st.st_mode) ||
           !folder.OpenFolderAs(name.c_str(), kest::core::NodeIdOf(st), &child) ||
           !child.Entries(&entries) || !entries.empty();
}

}  // namespace

namespace kest::shares::copy {

int PutAsideAt(const core::Folder &folder, const std::string &name, const std::string &path,
               char *szAside, int cbAside)
{
    szAside[0] = '\0';
    // Nothing, or an empty folder, is not in anyone's way.
    if (!Occupied(folder, name)) {
        return 0;
    }
    for (int n = 1; n <= KEST_PUT_ASIDE_MAX; ++n) {
        int length =
            snprintf(szAside, static_cast<size_t>(cbAside), "%s.stale.%d", path.c_str(), n);
        if (length < 0 || length >= cbAside) {
            QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        // Both names in the one folder held: the rename never crosses into
        // another folder, whatever is swapped on the way to it.
        const std::string asideName = name + ".stale." + std::to_string(n);
        if (RenameNoReplace(folder, name.c_str(), asideName.c_str())) {
            // Its metadata beside it goes along, out of the way of what takes
            // the name.
            KESTEARename(path.c_str(), szAside, -1, nullptr);
            QLIB_LOG(LOG_WARNING, "%s:%d [%s] was in the way; it is kept as [%s]", path.c_str(),
                     szAside);
            return 1;
        }
        if (errno != EEXIST && errno != ENOTEMPTY && errno != ENOTDIR && errno != EISDIR) {
            int error = errno;
            QLIB_LOG(LOG_ERR, "%s:%d failed to put [%s] aside as [%s], reason=[(%d)%m]",
                     path.c_str(), szAside, error);
            QLIB_ERR_SET(QLIBCErrFromErrno(error, 0, QLIB_ERR_RENAME_FAILED));
            szAside[0] = '\0';
            return -1;
        }
    }
    QLIB_ERR_SET(QLIB_ERR_ALREADY_EXISTS);
    szAside[0] = '\0';
    return -1;
}

}  // namespace kest::shares::copy

int KESTFolderPutAside(const char *szPath, char *szAside, int cbAside)
{
    if (szPath == nullptr || szPath[0] == '\0' || szAside == nullptr || cbAside <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    szAside[0] = '\0';
    const std::string path(szPath);
    kest::core::Folder folder;
    // Reached with no link followed that a user could have laid on the way.
    if (!kest::core::OpenTreeFolder(kest::base::PathFolder(path), &folder)) {
        int error = errno;
        // No folder to hold it: nothing is in the way.
        if (error == ENOENT) {
            return 0;
        }
        QLIB_LOG(LOG_ERR, "%s:%d failed to open the folder of [%s], reason=[(%d)%m]", szPath,
                 error);
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 0, QLIB_ERR_RENAME_FAILED));
        return -1;
    }
    return kest::shares::copy::PutAsideAt(folder, kest::base::PathName(path), path, szAside,
                                          cbAside);
}
