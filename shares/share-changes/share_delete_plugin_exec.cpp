/*
 * Publishes a deletion to the plugin scripts as numbered arguments and then runs them.
 * KESTShareDelete calls it twice with one context, so the second call sets the same names again
 * with the final codes and result. An argument that cannot be set returns -1 before any script
 * runs.
 */
#include <cstdio>
#include <initializer_list>

#include "qlib_err.h"
#include "share_delete_ctx.h"

int ShareDeletePluginExec(int action, KEST_SHARE_DELETE_CTX *pCtx)
{
    if (pCtx == nullptr || pCtx->ppShares == nullptr || pCtx->pCodes == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    QLIBPLUGIN *plugin = &pCtx->plugin;
    if (QLIBPluginSetIntArg(plugin, "NITEMS", pCtx->count) != 0 ||
        QLIBPluginSetIntArg(plugin, "CLEAN_DATA", pCtx->cleanData) != 0) {
        return -1;
    }
    for (int i = 0; i < pCtx->count; ++i) {
        const KESTSHARE *share = pCtx->ppShares[i];
        if (share == nullptr) {
            continue;
        }
        char name[32];
        char code[16];
        // A deleted share gives "0x0000".
        snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(pCtx->pCodes[i]));
        struct Arg {
            const char *format;
            const char *value;
        };
        for (const Arg &arg :
             {Arg{"SHARE_NAME_%d", share->szName}, Arg{"SHARE_PATH_%d", share->szPath},
              Arg{"SHARE_STATUS_%d", ShareStatusStringGet(share->flags)},
              Arg{"SHARE_OP_RESULT_%d", code}}) {
            // Numbers start at 1 and follow the position in the list: if the first record is null,
            // the second is still SHARE_NAME_2.
            snprintf(name, sizeof name, arg.format, i + 1);
            if (QLIBPluginSetArg(plugin, name, arg.value) != 0) {
                return -1;
            }
        }
    }
    if (QLIBPluginSetIntArg(plugin, "RESULT", pCtx->result) != 0) {
        return -1;
    }
    return QLIBPluginAction(action, plugin);
}
