/*
 * Readies the folder that a path's metadata is to be written into. EAPrepareDir hands back the
 * folder's path as text and opens the Place; PrepareDirAt then makes the folder through
 * descriptors and can leave it open for its caller.
 */
#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "ea_at.h"
#include "ea_place.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "qlib_log.h"
#include "tree_walk.h"

namespace kest::shares::ea {

int PrepareDirAt(const Place &place, int type, core::Folder *made)
{
    core::Folder eaDir;
    if (!place.MakeEaDir(&eaDir)) {
        return -1;
    }
    // "@eaDir" also serves the other entries beside this path, so it is handed over with its
    // contents and not emptied.
    if (type != KEST_EA_TYPE_DIR) {
        *made = std::move(eaDir);
        return 0;
    }
    // A per-file folder starts empty: what is there goes, through the
    // folder that was listed, a link as a link.
    struct stat st;
    if (Has(eaDir, place.Name(), &st)) {
        const core::NodeId id = core::NodeIdOf(st);
        if (!core::RemoveTree(eaDir, place.Name().c_str(), &id)) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to rm -rf %s.\n",
                     eaDir.PathOf(place.Name().c_str()).c_str());
            return -1;
        }
    }
    // The removal has to come first, since MakeMetaFolder accepts a folder already there, old
    // contents included.
    return MakeMetaFolder(eaDir, place.Name(), made) ? 0 : -1;
}

}  // namespace kest::shares::ea

int EAPrepareDir(int type, const char *szPath, char *szOut, int cbOut)
{
    if (szPath == nullptr || szOut == nullptr || cbOut <= 0) {
        return -1;
    }
    // The path is written before anything is made, so szOut may be filled even when the call goes
    // on to fail.
    if (EADirPath(type, szPath, szOut, cbOut) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get EA path of %s.\n", szPath);
        return -1;
    }
    kest::shares::ea::Place place;
    kest::core::Folder made;
    if (!place.Open(szPath)) {
        return -1;
    }
    return kest::shares::ea::PrepareDirAt(place, type, &made);
}
