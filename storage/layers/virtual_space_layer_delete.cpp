#include <cerrno>
#include <unistd.h>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "vspace_layer_file.h"

int KESTVirtualSpaceLayerDelete(const char *szKey, int archive)
{
    // Nothing of root's there is no layer to remove; what stands there then
    // is left to the next write.
    if (!kest::storage::vspace::StatusFileStands()) {
        return 0;
    }
    FILE *lock = nullptr;
    if (KESTVirtualSpaceLayerLock(VSPACE_LOCK_EXCLUSIVE, &lock) != 0) {
        return -1;
    }
    int result = 0;
    if (szKey != nullptr) {
        // A line already gone is what the caller wants: no failure.
        int removed = QLIBCFileRemoveKey(VSPACE_LAYER_STATUS_FILE, szKey);
        if (removed < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to remove key (%s) of %s. ret = %d " QLIB_ERR_FMT,
                     szKey, VSPACE_LAYER_STATUS_FILE, removed, QLIB_ERR_ARGS);
            result = -1;
        }
    } else if (unlink(VSPACE_LAYER_STATUS_FILE) != 0 && errno != ENOENT) {
        QLIB_ERR_SET(QLIBCErrFromErrno(errno, 0, QLIB_ERR_REMOVE_FAILED));
        result = -1;
    }
    KESTVirtualSpaceLayerUnlock(&lock);
    if (result == 0 && archive != 0 && KESTVirtualSpaceLayerArchive() != 0) {
        return -1;
    }
    return result;
}
