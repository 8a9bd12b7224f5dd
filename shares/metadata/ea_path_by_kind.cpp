/*
 * Chooses the metadata path by kind: "@eaDir" goes to EAPath, while the double kind is built here
 * and ignores szStream.
 */
#include <cerrno>

#include "ea_path_parts.h"
#include "kest_ea.h"
#include "qlib_err.h"

int EAPathByKind(int type, const char *szPath, const char *szStream, char *szOut, int cbOut,
                 int kind)
{
    using namespace kest::shares::ea;
    if (kind == KEST_EA_KIND_EADIR) {
        return EAPath(type, szPath, szStream, szOut, cbOut);
    }
    // The double kind has no per-file folder, so that type is refused together with unknown kinds.
    if (kind != KEST_EA_KIND_DOUBLE || szPath == nullptr || szOut == nullptr || cbOut <= 0 ||
        type == KEST_EA_TYPE_DIR) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string result = "._" + WithoutTrailingSlash(szPath);
    // Using >= leaves room for the NUL within KEST_EA_PATH_MAX; CopyOut applies the same rule to
    // the caller's buffer.
    if (result.size() >= KEST_EA_PATH_MAX || !CopyOut(result, szOut, cbOut)) {
        QLIB_ERR_SET(QLIB_ERR_PATH_TOO_LONG);
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}
