/*
 * Fills the layer fields of a SPACE_INFO: KESTVirtualSpaceLayerGet loads the device's line into a
 * temporary hash, and VSpaceOpSpaceInfoFill then works from that hash.
 */
#include <cstring>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTVirtualSpaceInfoCheck(SPACE_INFO *pSpace)
{
    QLIB_ARG_CHECK(pSpace != nullptr, 0, -1);
    // Cleared before the lookup, so that a space without a line returns 0 with both fields blank,
    // not with the caller's old text.
    memset(pSpace->szTopLayerDev, 0, sizeof pSpace->szTopLayerDev);
    memset(pSpace->szSnapshotOrgDev, 0, sizeof pSpace->szSnapshotOrgDev);
    constexpr int kHashSize = 1024;
    PQLIBSZHASH hash = QLIBCSzHashAlloc(kHashSize);
    if (hash == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc list, " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    int result = 0;
    if (KESTVirtualSpaceLayerGet(VSPACE_LAYER_STATUS_FILE, pSpace->szDevPath, &hash) != 0) {
        // A space without a line has no layers.
        result = QLIBCErrGet() == QLIB_ERR_NOT_FOUND ? 0 : -1;
    } else {
        result = VSpaceOpSpaceInfoFill(hash, pSpace);
    }
    QLIBCSzHashFree(hash);
    return result;
}
