#ifndef KEST_SHARES_SHARE_DELETE_CTX_H
#define KEST_SHARES_SHARE_DELETE_CTX_H

// The "share_delete" plugin context of a deletion.

#include <stdint.h>

#include "kest_share.h"
#include "qlib_plugin.h"

struct KEST_SHARE_DELETE_CTX {
    QLIBPLUGIN plugin;
    int *pCodes;  // the caller's per-share codes
    int32_t result;
    int32_t count;
    KESTSHARE **ppShares;  // one per name; null for an empty name
    int32_t cleanData;     // 0 keep the data, 1 remove it
};

// Sets the numbered arguments of every share and runs the scripts of the
// action (4 PRE, 5 POST): the action's result, or -1 (QLIB_ERR_BAD_PARAMETER without
// records or codes).
int ShareDeletePluginExec(int action, KEST_SHARE_DELETE_CTX *pCtx);

#endif
