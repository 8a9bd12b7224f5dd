#include <cerrno>
#include <fcntl.h>
#include <string>

#include "ea_place.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "qlib_err.h"
#include "tree_walk.h"

namespace {

using kest::shares::ea::Place;

// The metadata file in the folder, when it is there or is to be made.
int OpenIn(const kest::core::Folder &folder, const std::string &name, int flags)
{
    if ((flags & O_CREAT) == 0 && !kest::shares::ea::Has(folder, name)) {
        return -1;
    }
    return folder.OpenFile(name.c_str(), flags, 0777);
}

// The folder that holds the file of the type: "@eaDir", or the per-file
// folder in it; made with O_CREAT.
bool FolderOf(const Place &place, int type, int flags, kest::core::Folder *folder)
{
    using kest::shares::ea::OpenIfThere;
    const bool make = (flags & O_CREAT) != 0;
    // Opened when there, made (with O_CREAT) when not: false, errno ENOENT
    // for one that is missing.
    auto reach = [make](const kest::core::Folder &parent, const std::string &name,
                        kest::core::Folder *child) {
        int there = OpenIfThere(parent, name, child);
        if (there == 0 && make) {
            return kest::shares::ea::MakeMetaFolder(parent, name, child);
        }
        if (there == 0) {
            errno = ENOENT;
        }
        return there == 1;
    };
    kest::core::Folder eaDir;
    if (!reach(place.Dir(), KEST_EA_DIR, &eaDir)) {
        return false;
    }
    if (type != KEST_EA_TYPE_DIR) {
        *folder = std::move(eaDir);
        return true;
    }
    return reach(eaDir, place.Name(), folder);
}

}  // namespace

int EAOpen(int type, const char *szPath, const char *szStream, int flags)
{
    if (szPath == nullptr || szStream == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        errno = ENOENT;
        return -1;
    }
    // The path's length as its metadata path allows it.
    char path[KEST_EA_PATH_MAX];
    if (EAPath(type, szPath, szStream, path, sizeof path) != 0) {
        return -1;
    }
    Place place;
    kest::core::Folder folder;
    int fd = -1;
    if (place.Open(szPath)) {
        if (type == KEST_EA_TYPE_DIR) {
            if (FolderOf(place, type, flags, &folder)) {
                fd = OpenIn(folder, szStream, flags);
            }
        } else {
            const std::string name = place.StreamName(szStream);
            if (FolderOf(place, type, flags & ~O_CREAT, &folder)) {
                fd = OpenIn(folder, name, flags & ~O_CREAT);
            }
            if (fd < 0 && errno == ENOENT) {
                // An older layout may still hold what the stream would.
                EAUpgrade(szPath, szStream);
                if (FolderOf(place, type, flags, &folder)) {
                    fd = OpenIn(folder, name, flags);
                }
            }
        }
    }
    if (fd < 0) {
        int err = errno;
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        errno = err;
    }
    return fd;
}
