/*
 * Moves a file's metadata to the file's new name, then tells the media and file indexes. Where
 * sidecars are kept, RenameSidecar moves the "._" file and the per-file folder; elsewhere
 * EARenameOne moves each kind within "@eaDir" and the archive bit is set on the new path.
 */
#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "ea_fs_kind.h"
#include "ea_index_notify.h"
#include "ea_place.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_fs.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "tree_walk.h"

namespace {

using namespace kest::shares;

// The sidecar, and with it the per-file folder, when there is one to move
// and nothing else's in its place.
void RenameSidecar(const char *szOld, const char *szNew)
{
    char from[KEST_EA_PATH_MAX];
    char to[KEST_EA_PATH_MAX];
    ea::Place oldPlace;
    ea::Place newPlace;
    struct stat old;
    struct stat existing;
    if (EAADPath(szOld, from, sizeof from) != 0 || EAADPath(szNew, to, sizeof to) != 0 ||
        !oldPlace.Open(szOld) || !ea::Has(oldPlace.Dir(), oldPlace.SidecarName(), &old) ||
        !newPlace.Open(szNew)) {
        return;
    }
    const std::string newName = newPlace.SidecarName();
    // Free means nothing there, the same file under both names (a rename in case only), or another
    // file just removed. The identity test must come before the removal, which would otherwise
    // delete the sidecar about to be moved.
    bool free = !ea::Has(newPlace.Dir(), newName, &existing) ||
                kest::core::NodeIdOf(existing) == kest::core::NodeIdOf(old) ||
                ea::RemoveIfThere(newPlace.Dir(), newName);
    if (free &&
        oldPlace.Dir().Rename(oldPlace.SidecarName().c_str(), newPlace.Dir(), newName.c_str(), 0)) {
        EARenameOne(KEST_EA_TYPE_DIR, szOld, szNew, nullptr);
    }
}

}  // namespace

int KESTEARename(const char *szOld, const char *szNew, int fsType,
                 const KEST_EA_INDEX_SELECTOR *pSelector)
{
    if (szOld == nullptr || szNew == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (fsType == -1 && (fsType = KESTGetFSType(szNew, 1)) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to detect FileSystem type. Need ABSOLUTE PATH.");
        return -1;
    }
    int rc = 0;
    if (ea::KeepsSidecars(fsType)) {
        RenameSidecar(szOld, szNew);
    } else {
        // The streams go before the folder: EARenameOne first upgrades older layouts out of the
        // old name's per-file folder, and would find nothing there once it had moved. All three
        // run even after a failure, and the results add up: two failures give -2.
        rc = EARenameOne(KEST_EA_TYPE_STREAM, szOld, szNew, KEST_EA_RESOURCE) +
             EARenameOne(KEST_EA_TYPE_STREAM, szOld, szNew, KEST_EA_STREAM) +
             EARenameOne(KEST_EA_TYPE_DIR, szOld, szNew, nullptr);
    }
    MediaIndexNotify(pSelector, szNew, szOld, KEST_INDEX_OP_RENAME_FILE);
    FileIndexNotify(pSelector, szNew, szOld, KEST_FINDEX_OP_RENAME);
    if (!ea::KeepsSidecars(fsType)) {
        EASetArchiveBit(szNew);
    }
    return rc;
}
