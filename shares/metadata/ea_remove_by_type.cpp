/*
 * Removes one kind of a path's metadata from its "@eaDir": the per-file folder for the folder
 * type, the stream files for the other types. EARemoveByType turns a path into a Place, and
 * RemoveByTypeAt works from there through held folders. The program-wide eaKeepStream narrows the
 * stream files to the resource file.
 */
#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "ea_at.h"
#include "ea_keep_stream.h"
#include "ea_place.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "tree_walk.h"

namespace kest::shares {
bool eaKeepStream = false;
}

namespace kest::shares::ea {

int RemoveByTypeAt(const Place &place, int type)
{
    core::Folder eaDir;
    int there = place.EaDir(&eaDir);
    if (there <= 0) {
        if (there < 0) {
            QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        }
        // 0 means no metadata folder, which counts as done; a negative result goes back as the
        // failure.
        return there;
    }
    if (type == KEST_EA_TYPE_DIR) {
        struct stat st;
        if (!Has(eaDir, place.Name(), &st)) {
            return 0;
        }
        // Everything of the folder goes, each entry through the folder that
        // was listed; a link goes as a link.
        const core::NodeId id = core::NodeIdOf(st);
        if (!core::RemoveTree(eaDir, place.Name().c_str(), &id)) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to remove %s. %m",
                     eaDir.PathOf(place.Name().c_str()).c_str());
            QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
            return -1;
        }
    } else {
        for (const char *stream : {KEST_EA_RESOURCE, KEST_EA_STREAM}) {
            if (stream == std::string(KEST_EA_STREAM) && eaKeepStream) {
                continue;
            }
            if (!RemoveIfThere(eaDir, place.StreamName(stream))) {
                QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
                return -1;
            }
        }
    }
    // The result is not passed on: -1 also means that other files' metadata still fills the
    // folder, which is no failure here.
    RemoveEaDirIfEmptyAt(place.Dir());
    return 0;
}

}  // namespace kest::shares::ea

int EARemoveByType(int type, const char *szPath)
{
    char folder[KEST_EA_PATH_MAX];
    // The call serves as a check alone: the path it builds is not used again, as the removal goes
    // through place.
    if (EADirPath(type, szPath, folder, sizeof folder) != 0) {
        return -1;
    }
    kest::shares::ea::Place place;
    if (!place.Open(szPath)) {
        // No folder, nothing of it to remove; a refusal is logged.
        return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    }
    return kest::shares::ea::RemoveByTypeAt(place, type);
}
