/*
 * Adds a layer of the given type to a space's device stack: the layers above its place are
 * unloaded, the layer is created on the device beneath, its record is written back, and the upper
 * layers are loaded again. Once the unload has succeeded there is no early return, so a failed
 * creation still runs the reload and the clean-up. The return value covers the creation and the
 * record; a failed reload or refresh of the space info is only logged.
 */
#include <cstdio>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTVirtualSpaceCreate(SPACE_INFO *pSpace, int type, void *pConfig, char *szBuf, int cbBuf)
{
    QLIB_ARG_CHECK(pSpace != nullptr, 0, -1);
    char *uuid = nullptr;
    PQLIBSZHASH hash = nullptr;
    if (KESTVirtualSpaceCommonInputGet(pSpace, &uuid, &hash) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get space info " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    if (KESTVirtualSpaceCanDo(pSpace, VSPACE_ACTION_CREATE, type, nullptr) != 1) {
        KESTVirtualSpaceCommonInputFree(uuid, hash);
        return -1;
    }
    char under[VSPACE_DEV_PATH_SIZE] = {};
    if (VSpaceOpUnloadAbove(uuid, pSpace, type, hash, 1, under, sizeof under) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to unload top layer of space type [%X] of space [%s]",
                 type, pSpace->szDevPath);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        KESTVirtualSpaceCommonInputFree(uuid, hash);
        return -1;
    }
    void *list = nullptr;
    void *config = pConfig;
    // A config from the caller wins, and list then stays null. Otherwise the type's list is
    // searched for this space, and it is kept until after the creation because config came out of
    // it.
    if (config == nullptr && (list = VSpaceOpConfigGet(type)) != nullptr) {
        VSPACE_CONF_QUERY query{pSpace, list};
        config = VSpaceOpConfigSearch(type, &query);
    }

    int result = 0;
    char top[VSPACE_DEV_PATH_SIZE] = {};
    // hash goes in by address, so the call may change which table it names; the steps below, the
    // free included, use it as it stands afterwards.
    if (VSpaceOpCreate(type, under, pSpace, config, &hash, top, sizeof top) != 0) {
        // The layers above go back onto the device the new one was to lie on.
        snprintf(top, sizeof top, "%s", under);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        result = -1;
    } else if (KESTVirtualSpaceLayerSet(uuid, hash) != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        result = -1;
    }
    if (VSpaceOpReloadAbove(type, top, uuid, pSpace, hash, szBuf, cbBuf) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to reload layer for [%X] on device [%s] of space [%s]",
                 type, top, pSpace->szDevPath);
    }
    if (result == 0 && VSpaceOpSpaceInfoFill(hash, pSpace) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to check space info of [%s]", pSpace->szDevPath);
    }
    VSpaceOpConfigFree(type, list);
    KESTVirtualSpaceCommonInputFree(uuid, hash);
    return result;
}
