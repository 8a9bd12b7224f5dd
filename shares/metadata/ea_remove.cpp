#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_at.h"
#include "ea_fs_kind.h"
#include "ea_index_notify.h"
#include "ea_place.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_fs.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "tree_path.h"

namespace {

using namespace kest::shares;

// The type of the volume that holds the path's folder.
int FolderFSType(const char *szPath, const ea::Place &place, bool reached)
{
    if (reached) {
        int type = KESTGetFSType(kest::core::HeldPath(place.Dir()).c_str(), 0);
        if (type < 0) {
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        }
        return type;
    }
    std::string path(szPath);
    std::string folder = ea::FolderOf(path);
    if (folder.empty()) {
        char cwd[KEST_EA_PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to getcwd. %m");
            return -1;
        }
        folder = cwd;
    }
    int type = KESTGetFSType(folder.c_str(), 1);
    if (type < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
    }
    return type;
}

// The sidecar and with it the per-file folder.
int RemoveSidecar(const char *szPath, const ea::Place &place)
{
    char sidecar[KEST_EA_PATH_MAX];
    if (EAADPath(szPath, sidecar, sizeof sidecar) != 0) {
        // A name too long for a sidecar cannot have one.
        return QLIBCErrGet() == QLIB_ERR_PATH_TOO_LONG ? 0 : -1;
    }
    if (!ea::RemoveIfThere(place.Dir(), place.SidecarName())) {
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        return -1;
    }
    ea::RemoveByTypeAt(place, KEST_EA_TYPE_DIR);
    return 0;
}

}  // namespace

int KESTEARemove(const char *szPath, int fsType, const KEST_EA_INDEX_SELECTOR *pSelector)
{
    if (szPath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    ea::Place place;
    const bool reached = place.Open(szPath);
    // A folder that is missing has no metadata to remove; one that cannot be
    // reached (a link of a user's on the way, logged) is not touched.
    const bool refused = !reached && errno != ENOENT && errno != ENOTDIR;
    if (fsType == -1 && (fsType = FolderFSType(szPath, place, reached)) < 0) {
        return -1;
    }
    int rc = 0;
    if (refused) {
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        rc = -1;
    } else if (!reached) {
        rc = 0;
    } else if (ea::KeepsSidecars(fsType)) {
        rc = RemoveSidecar(szPath, place);
    } else if (fsType != KEST_FS_HFSPLUS) {
        char folder[KEST_EA_PATH_MAX];
        // The path's length as its metadata paths allow it.
        if (EADirPath(KEST_EA_TYPE_DIR, szPath, folder, sizeof folder) != 0) {
            rc = -1;
        } else {
            int perFile = ea::RemoveByTypeAt(place, KEST_EA_TYPE_DIR);
            int streams = ea::RemoveByTypeAt(place, KEST_EA_TYPE_STREAM);
            rc = perFile == 0 && streams == 0 ? 0 : -1;
        }
    }
    // On HFS+ the attributes went with the file.
    FileIndexNotify(pSelector, szPath, nullptr, KEST_FINDEX_OP_REMOVED);
    MediaIndexNotify(pSelector, szPath, nullptr, KEST_INDEX_OP_DEL_DIR);
    if (reached && !ea::KeepsSidecars(fsType) && fsType != KEST_FS_HFSPLUS) {
        ea::SetArchiveBitAt(place);
    }
    return rc;
}
