/*
 * Collects what the layer operations work from: the uuid of a space and the hash of its layers.
 * Either output may be left out by passing a null pointer for it. The hash is read first and the
 * uuid second, and a failure of either gives up the hash. What a successful call hands out goes
 * back through the matching free function.
 */
#include <cstdlib>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

constexpr int kHashSize = 1024;

// The space's hash: its line, or the record of a space without layers.
int ReadHash(const SPACE_INFO *space, PQLIBSZHASH *ppHash)
{
    // A hash brought by the caller is emptied first, so layers of an earlier read do not mix with
    // this space's.
    if (*ppHash != nullptr) {
        QLIBCSzHashClear(*ppHash);
    } else if ((*ppHash = QLIBCSzHashAlloc(kHashSize)) == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc list, " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    if (KESTVirtualSpaceLayerGet(VSPACE_LAYER_STATUS_FILE, space->szDevPath, ppHash) == 0) {
        return 0;
    }
    // Only "not found" means a space without layers. Another read failure must stay an error, or a
    // space with layers would pass for one without.
    if (QLIBCErrGet() == QLIB_ERR_NOT_FOUND) {
        return KESTVirtualSpaceLayerInit(space, ppHash);
    }
    QLIB_LOG(LOG_ERR, "%s:%d Failed to get vspace mapping list, " QLIB_ERR_FMT, QLIB_ERR_ARGS);
    return -1;
}

}  // namespace

int KESTVirtualSpaceCommonInputGet(const SPACE_INFO *pSpace, char **ppUUID, PQLIBSZHASH *ppHash)
{
    QLIB_ARG_CHECK(pSpace != nullptr, 0, -1);
    // On failure the caller is left with nothing to free.
    auto fail = [ppHash]() {
        if (ppHash != nullptr) {
            // This also frees a hash the caller brought in, so no other copy of that pointer may
            // be used after a failure.
            QLIBCSzHashFree(*ppHash);
            *ppHash = nullptr;
        }
        return -1;
    };
    if (ppHash != nullptr && ReadHash(pSpace, ppHash) != 0) {
        return fail();
    }
    if (ppUUID != nullptr) {
        *ppUUID = KESTSpaceUUIDGet(pSpace);
        if (*ppUUID == nullptr) {
            QLIB_LOG(LOG_DEBUG, "%s:%d Failed to get uuid of space [%s]", pSpace->szDevPath);
            QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
            return fail();
        }
    }
    return 0;
}

void KESTVirtualSpaceCommonInputFree(char *szUUID, PQLIBSZHASH pHash)
{
    free(szUUID);
    QLIBCSzHashFree(pHash);
}
