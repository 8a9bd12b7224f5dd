/*
 * Builds the text of a metadata path without touching the disk: D/@eaDir/N/S for the per-file
 * folder type, D/@eaDir/N@S for the others, with a long N shortened in the second form.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "ea_path_parts.h"
#include "kest_ea.h"
#include "path_parts.h"
#include "qlib_err.h"

int EAPath(int type, const char *szPath, const char *szStream, char *szOut, int cbOut)
{
    using namespace kest::shares::ea;
    if (szPath == nullptr || szStream == nullptr || szPath[0] == '\0' || szOut == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string path = WithoutTrailingSlash(szPath);
    // The unshortened result has the same length for both layouts.
    size_t needed = path.size() + strlen(szStream) + 9;
    // For "/a/b" and "s", 4 + 1 + 9 = 14 bytes hold "/a/@eaDir/b/s" and its NUL. A long name is
    // measured before it is shortened.
    if (cbOut < 0 || needed > static_cast<size_t>(cbOut) || needed > KEST_EA_PATH_MAX) {
        QLIB_ERR_SET(QLIB_ERR_PATH_TOO_LONG);
        errno = ENAMETOOLONG;
        return -1;
    }
    std::string result = MetadataDir(type, path) + "/";
    if (type != KEST_EA_TYPE_DIR) {
        result += StreamFileHead(kest::base::PathName(path)) + "@";
    }
    CopyOut(result + szStream, szOut, cbOut);
    return 0;
}
