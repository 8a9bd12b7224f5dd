/*
 * Makes a single metadata folder by opening its parent and leaving the last name to
 * MakeMetaFolder, so a missing parent is a failure and a folder already there is a success.
 */
#include <cerrno>
#include <string>

#include "ea_place.h"
#include "kest_ea.h"
#include "qlib_err.h"
#include "tree_path.h"
#include "tree_walk.h"

int EAMkdirOne(const char *szEADirPath)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szEADirPath, "((void *)0) != szEADirPath", 0, -1);
    kest::core::Folder parent;
    std::string name;
    if (!kest::shares::ea::OpenParent(szEADirPath, &parent, &name)) {
        // A path with no last name ("/") is a folder that is there.
        kest::core::Folder there;
        if (errno == ENAMETOOLONG && kest::core::OpenTreeFolder(szEADirPath, &there)) {
            return 0;
        }
        QLIB_ERR_SET(QLIB_ERR_MKDIR_FAILED);
        return -1;
    }
    // The opened folder is dropped on return; on failure the error state is the one MakeMetaFolder
    // set.
    kest::core::Folder made;
    return kest::shares::ea::MakeMetaFolder(parent, name, &made) ? 0 : -1;
}
