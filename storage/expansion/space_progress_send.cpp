/*
 * Passes the context's progress callback one event with code, data and space; without a callback
 * nothing happens.
 */
#include "kest_space_expand.h"

void KESTSpaceProgressSend(const SPACE_EXPAND_CTX *pCtx, int code, void *pData)
{
    if (pCtx == nullptr || pCtx->pfnProgress == nullptr) {
        return;
    }
    SPACE_PROGRESS_EVENT event = {code, pData, pCtx->pSpace};
    pCtx->pfnProgress(&event);
}
