/*
 * Builds the path of a file's metadata folder in the caller's buffer, setting both errno and the
 * library error on failure.
 */
#include <cerrno>
#include <cstring>

#include "ea_path_parts.h"
#include "kest_ea.h"
#include "qlib_err.h"

int EADirPath(int type, const char *szPath, char *szOut, int cbOut)
{
    using namespace kest::shares::ea;
    if (szOut == nullptr || szPath == nullptr || szPath[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        errno = ENOENT;
        return -1;
    }
    // Room for the per-file folder, the longest of the two results.
    size_t needed = strlen(szPath) + 8;
    // The sign test must precede the cast, which would turn a negative cbOut into a huge size; a
    // 10-byte path needs 18.
    if (cbOut < 0 || needed > static_cast<size_t>(cbOut) || needed > KEST_EA_PATH_MAX) {
        QLIB_ERR_SET(QLIB_ERR_PATH_TOO_LONG);
        errno = ENAMETOOLONG;
        return -1;
    }
    CopyOut(MetadataDir(type, WithoutTrailingSlash(szPath)), szOut, cbOut);
    return 0;
}
