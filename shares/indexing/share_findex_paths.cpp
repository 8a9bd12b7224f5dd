/*
 * Finds a share by name and has EAPath build the companion path from the folder in its record.
 */
#include "share_findex_paths.h"

#include <cstring>

#include "kest_ea.h"
#include "kest_share.h"
#include "qlib_err.h"

namespace kest::shares::share {

int FIndexCompanionPath(const char *shareName, const char *stream, char *path, int cbPath)
{
    KESTSHARE *share = nullptr;
    int rc = KESTShareGet(shareName, &share);
    if (rc == 0) {
        rc = EAPath(KEST_EA_TYPE_DIR, share->szPath, stream, path, cbPath);
    }
    // Reached on failure too, so the record is released on both outcomes.
    KESTShareFree(share);
    return rc == 0 ? static_cast<int>(strlen(path)) : -1;
}

}  // namespace kest::shares::share
