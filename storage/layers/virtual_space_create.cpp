/*
 * Inserts a layer into the stack of a space. The layers above its place are taken down first, the
 * new one is created on the device beneath, the changed hash is saved, and the upper layers are
 * loaded again on top. Once the upper layers are down, every path goes on to the reload.
 */
#include <cstdio>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "vspace_action.h"

int KESTVirtualSpaceCreate(SPACE_INFO *pSpace, int type, void *pConfig, char *szBuf, int cbBuf)
{
    QLIB_ARG_CHECK(pSpace != nullptr, 0, -1);
    kest::storage::vspace::SpaceLayers layers(pSpace);
    char under[VSPACE_DEV_PATH_SIZE] = {};
    if (!layers.Ok() || !kest::storage::vspace::TakeDownAbove(layers, pSpace, VSPACE_ACTION_CREATE,
                                                              type, 1, under, sizeof under)) {
        return -1;
    }
    void *list = nullptr;
    void *config = pConfig;
    // A list is fetched only when the caller brings no configuration. It is kept until the end
    // because config was found in it.
    if (config == nullptr && (list = VSpaceOpConfigGet(type)) != nullptr) {
        VSPACE_CONF_QUERY query{pSpace, list};
        config = VSpaceOpConfigSearch(type, &query);
    }

    int result = 0;
    char top[VSPACE_DEV_PATH_SIZE] = {};
    if (VSpaceOpCreate(type, under, pSpace, config, &layers.Hash(), top, sizeof top) != 0) {
        // The layers above go back onto the device the new one was to lie on.
        snprintf(top, sizeof top, "%s", under);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        result = -1;
    } else if (KESTVirtualSpaceLayerSet(layers.Uuid(), layers.Hash()) != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        result = -1;
    }
    // This runs after a failure too, as the upper layers are already down. Its own failure is
    // logged and leaves the result alone.
    if (VSpaceOpReloadAbove(type, top, layers.Uuid(), pSpace, layers.Hash(), szBuf, cbBuf) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to reload layer for [%X] on device [%s] of space [%s]",
                 type, top, pSpace->szDevPath);
    }
    if (result == 0 && VSpaceOpSpaceInfoFill(layers.Hash(), pSpace) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to check space info of [%s]", pSpace->szDevPath);
    }
    // The list is null when the caller gave pConfig, so the caller's configuration is not freed
    // here.
    VSpaceOpConfigFree(type, list);
    return result;
}
