/*
 * Frees a plugin context's script list and argument table, then clears the fields so that no stale
 * pointer remains.
 */
#include "qlib_plugin.h"

#include "err_keeper.h"
#include "qlib_err.h"

int QLIBPluginExit(QLIBPLUGIN *pCtx)
{
    kest::core::ErrKeeper keeper;
    if (pCtx == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    QLIBCSzListFree(pCtx->pScripts);
    QLIBCSzHashFree(pCtx->pArgs);
    pCtx->pScripts = nullptr;
    pCtx->pArgs = nullptr;
    pCtx->fInit = 0;
    return 0;
}
