#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "vspace_action.h"

int KESTVirtualSpaceDelete(SPACE_INFO *pSpace, int type, char *szBuf, int cbBuf)
{
    QLIB_ARG_CHECK(pSpace != nullptr, 0, -1);
    kest::storage::vspace::SpaceLayers layers(pSpace);
    char own[VSPACE_DEV_PATH_SIZE] = {};
    if (!layers.Ok() || !kest::storage::vspace::TakeDownAbove(layers, pSpace, VSPACE_ACTION_DELETE,
                                                              type, 2, own, sizeof own)) {
        return -1;
    }

    int result = 0;
    // The device the layers above go back onto: the one under the removed
    // layer, or the layer's own when it stays.
    char top[VSPACE_DEV_PATH_SIZE] = {};
    if (VSpaceOpDelete(type, own, pSpace, &layers.Hash(), top, sizeof top) != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        result = -1;
    } else if (const char *key = layers.LineKey()) {
        // A record never read from the file has no line to write under the
        // line's own key.
        if (KESTVirtualSpaceLayerSet(key, layers.Hash()) != 0) {
            QLIB_ERR_SET(QLIB_ERR_OPERATION);
            result = -1;
        }
    }
    if (VSpaceOpReloadAbove(type, top, layers.Uuid(), pSpace, layers.Hash(), szBuf, cbBuf) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to reload layer for [%X] on device [%s] of space [%s]",
                 type, top, pSpace->szDevPath);
    }
    return result;
}
