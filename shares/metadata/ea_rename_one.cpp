#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "ea_at.h"
#include "ea_place.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace {

using kest::core::Folder;
using kest::core::NodeId;

// Across file systems the metadata is copied beside its new name, synced,
// renamed into that name, and only then removed from the old one, through
// the folder that was listed: a cut leaves it whole in one place at least.
// False with the old one in place.
bool MoveAcross(const Folder &from, const std::string &name, const struct stat &seen,
                const Folder &to, const std::string &newName)
{
    if (!S_ISDIR(seen.st_mode)) {
        struct stat read;
        kest::core::FileCopyAt how;
        how.read = &read;
        return kest::core::CopyFileAt(from, name.c_str(), to, newName.c_str(), how) &&
               kest::core::RemoveFileAsRead(from, name.c_str(), read);
    }
    // A folder: into a private folder first, so that nothing half copied ever
    // has the name.
    Folder work;
    std::string workName;
    for (int tries = 0; tries < 16 && !work.Valid(); ++tries) {
        workName = kest::core::FreshTreeName();
        if (!to.MakeFolder(workName.c_str(), 0700, &work) && errno != EEXIST) {
            return false;
        }
    }
    if (!work.Valid()) {
        return false;
    }
    Folder source;
    Folder copy;
    kest::core::TreeCopy how;
    bool moved = from.OpenFolderAs(name.c_str(), kest::core::NodeIdOf(seen), &source) &&
                 work.MakeFolder(name.c_str(), 0700, &copy) &&
                 kest::core::CopyTree(source, copy, how);
    if (moved) {
        // The folder's own owner, mode and times, then the whole into place.
        moved = kest::core::FinishFolderCopy(source, copy) && copy.Sync() &&
                work.Rename(name.c_str(), to, newName.c_str(), 0) && to.Sync();
    }
    const NodeId workId = work.Id();
    kest::core::RemoveTree(to, workName.c_str(), &workId);
    const NodeId id = source.Valid() ? source.Id() : NodeId{};
    if (moved && !kest::core::RemoveTree(from, name.c_str(), &id)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rm -rf %s. %m", from.PathOf(name.c_str()).c_str());
    }
    return moved;
}

}  // namespace

int EARenameOne(int type, const char *szOld, const char *szNew, const char *szStream)
{
    using namespace kest::shares::ea;
    if (szOld == nullptr || szNew == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char from[KEST_EA_PATH_MAX];
    char to[KEST_EA_PATH_MAX];
    if (type == KEST_EA_TYPE_DIR) {
        if (EADirPath(type, szOld, from, sizeof from) != 0 ||
            EADirPath(type, szNew, to, sizeof to) != 0) {
            return -1;
        }
    } else if (type == KEST_EA_TYPE_STREAM && szStream != nullptr) {
        int upgraded = EAUpgrade(szOld, szStream);
        if (upgraded == KEST_EA_UPGRADE_NOTHING) {
            return 0;
        }
        if (upgraded < 0) {
            return -1;
        }
        if (EAPath(type, szOld, szStream, from, sizeof from) != 0 ||
            EAPath(type, szNew, szStream, to, sizeof to) != 0) {
            return -1;
        }
    } else {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    Place oldPlace;
    Place newPlace;
    Folder oldEaDir;
    int there = oldPlace.Open(szOld) ? oldPlace.EaDir(&oldEaDir) : -1;
    if (there == 0 || (there < 0 && (errno == ENOENT || errno == ENOTDIR))) {
        return 0;
    }
    const std::string name =
        type == KEST_EA_TYPE_DIR ? oldPlace.Name() : oldPlace.StreamName(szStream);
    struct stat st;
    if (there < 0 || !Has(oldEaDir, name, &st)) {
        if (there < 0 || errno != ENOENT) {
            QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
            return -1;
        }
        return 0;
    }
    Folder newEaDir;
    if (!newPlace.Open(szNew) || !newPlace.MakeEaDir(&newEaDir)) {
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        return -1;
    }
    const std::string newName =
        type == KEST_EA_TYPE_DIR ? newPlace.Name() : newPlace.StreamName(szStream);
    struct stat existing;
    if (type == KEST_EA_TYPE_DIR && Has(newEaDir, newName, &existing) &&
        kest::core::NodeIdOf(existing) != kest::core::NodeIdOf(st)) {
        // Another file's folder in the way goes first; the folder itself
        // (a rename in case only) is renamed over.
        if (RemoveByTypeAt(newPlace, KEST_EA_TYPE_DIR) != 0) {
            return -1;
        }
    }
    if (!oldEaDir.Rename(name.c_str(), newEaDir, newName.c_str(), 0) &&
        (errno != EXDEV || !MoveAcross(oldEaDir, name, st, newEaDir, newName))) {
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        return -1;
    }
    RemoveEaDirIfEmptyAt(oldPlace.Dir());
    return 0;
}
