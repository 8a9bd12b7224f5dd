#include <cerrno>
#include <string>
#include <vector>

#include "kest_service_share.h"
#include "qlib_err.h"
#include "tree_path.h"
#include "tree_walk.h"

int KESTServiceFolderIsEmpty(const char *szPath)
{
    if (szPath == nullptr || szPath[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // The folder itself, never where a link of a user's on the way leads.
    kest::core::Folder folder;
    std::vector<std::string> names;
    if (!kest::core::OpenTreeFolder(szPath, &folder) || !folder.Entries(&names)) {
        QLIB_ERR_SET(errno == ENOENT || errno == ENOTDIR ? QLIB_ERR_PATH_MISSING
                                                         : QLIB_ERR_GENERAL);
        return 0;
    }
    return names.empty() ? 1 : 0;
}
