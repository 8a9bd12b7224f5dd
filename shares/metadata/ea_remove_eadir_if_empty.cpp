/*
 * Removes a metadata folder once nothing, or just a cover, is left in it. EARemoveEADirIfEmpty
 * cuts a path down to the metadata folder and opens its parent, from which RemoveEaDirIfEmptyAt
 * lists and removes. A result of 0 means removed or absent; a negative one covers both a folder
 * still in use and a failure.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ea_at.h"
#include "ea_place.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "path_parts.h"
#include "qlib_log.h"
#include "tree_walk.h"

namespace kest::shares::ea {

int RemoveEaDirIfEmptyAt(const core::Folder &parent)
{
    core::Folder eaDir;
    int there = OpenIfThere(parent, KEST_EA_DIR, &eaDir);
    if (there <= 0) {
        return there;
    }
    std::vector<std::string> names;
    if (!eaDir.Entries(&names)) {
        return -1;
    }
    // A folder cover alone does not keep the folder.
    struct stat cover;
    // Has fills cover only for a single entry named ".cover", so past this test a non-empty list
    // means that cover holds its stat.
    if (names.size() > 1 ||
        (names.size() == 1 &&
         (names[0] != ".cover" || !Has(eaDir, names[0], &cover) || !S_ISREG(cover.st_mode)))) {
        return -1;
    }
    if (!names.empty() && !eaDir.RemoveFileAs(".cover", core::NodeIdOf(cover))) {
        return -1;
    }
    return parent.RemoveEmptyFolder(KEST_EA_DIR, eaDir.Id()) ? 0 : -1;
}

}  // namespace kest::shares::ea

int EARemoveEADirIfEmpty(const char *szPath)
{
    if (szPath == nullptr) {
        return -1;
    }
    std::string path(szPath);
    size_t at = path.find(KEST_EA_DIR);
    if (at == std::string::npos) {
        return -1;
    }
    // "/a/@eaDir/b" gives "/a/@eaDir", while "/a/my@eaDir/b" gives "/a/my@eaDir", which the next
    // test refuses.
    const std::string folder = path.substr(0, at + strlen(KEST_EA_DIR));
    if (kest::base::PathName(folder) != KEST_EA_DIR) {
        // The name only ends so: it is no metadata folder.
        return -1;
    }
    kest::core::Folder parent;
    std::string name;
    if (!kest::shares::ea::OpenParent(folder.c_str(), &parent, &name)) {
        if (errno == ENOENT) {
            return 0;
        }
        QLIB_LOG(LOG_ERR, "%s:%d Failed to opendir %s, reason=%m.\n", folder.c_str());
        return -1;
    }
    return kest::shares::ea::RemoveEaDirIfEmptyAt(parent);
}
