#include <cstdio>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// Writes back what is left of the space's layers. Without a uuid of the
// space the line's own key names it; a record that was never read from the
// file has no line to write.
int WriteBack(const char *uuid, const QLIBSZHASH *hash)
{
    const char *key = uuid[0] != '\0' ? uuid : QLIBCSzHashGetValue(hash, VSPACE_KEY_UUID);
    return key != nullptr ? KESTVirtualSpaceLayerSet(key, hash) : 0;
}

}  // namespace

int KESTVirtualSpaceDelete(SPACE_INFO *pSpace, int type, char *szBuf, int cbBuf)
{
    QLIB_ARG_CHECK(pSpace != nullptr, 0, -1);
    char *uuid = nullptr;
    PQLIBSZHASH hash = nullptr;
    if (KESTVirtualSpaceCommonInputGet(pSpace, &uuid, &hash) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get space info " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    if (KESTVirtualSpaceCanDo(pSpace, VSPACE_ACTION_DELETE, type, nullptr) != 1) {
        KESTVirtualSpaceCommonInputFree(uuid, hash);
        return -1;
    }
    char own[VSPACE_DEV_PATH_SIZE] = {};
    if (VSpaceOpUnloadAbove(uuid, pSpace, type, hash, 2, own, sizeof own) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to unload top layer of space type [%X] of space [%s]",
                 type, pSpace->szDevPath);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        KESTVirtualSpaceCommonInputFree(uuid, hash);
        return -1;
    }

    int result = 0;
    // The device the layers above go back onto: the one under the removed
    // layer, or the layer's own when it stays.
    char top[VSPACE_DEV_PATH_SIZE] = {};
    if (VSpaceOpDelete(type, own, pSpace, &hash, top, sizeof top) != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        result = -1;
    } else if (WriteBack(uuid, hash) != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        result = -1;
    }
    if (VSpaceOpReloadAbove(type, top, uuid, pSpace, hash, szBuf, cbBuf) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to reload layer for [%X] on device [%s] of space [%s]",
                 type, top, pSpace->szDevPath);
    }
    KESTVirtualSpaceCommonInputFree(uuid, hash);
    return result;
}
