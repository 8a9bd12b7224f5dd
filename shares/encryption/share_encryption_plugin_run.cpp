/*
 * Passes a share's name, path, action word and result to an initialised plugin and then runs it.
 * Two actions are in play: the one in the record picks "encrypt" or "decrypt", while the parameter
 * goes to QLIBPluginAction.
 */
#include "kest_share_enc.h"
#include "qlib_err.h"

int KESTShareEncryptionPluginRun(int action, KEST_SHARE_ENC_PLUGIN *pPlugin)
{
    if (pPlugin == nullptr || !pPlugin->plugin.fInit) {
        return -1;
    }
    if (pPlugin->szShareName[0] == '\0' || pPlugin->szSharePath[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *what = pPlugin->action == KEST_SHARE_ENC_LOCK     ? "encrypt"
                       : pPlugin->action == KEST_SHARE_ENC_UNLOCK ? "decrypt"
                                                                  : nullptr;
    // The chain stops at the first failure, so the plugin never runs with part of its arguments.
    if (what == nullptr ||
        QLIBPluginSetArg(&pPlugin->plugin, "SHARE_NAME", pPlugin->szShareName) != 0 ||
        QLIBPluginSetArg(&pPlugin->plugin, "SHARE_PATH", pPlugin->szSharePath) != 0 ||
        QLIBPluginSetArg(&pPlugin->plugin, "ENC_ACTION", what) != 0 ||
        QLIBPluginSetIntArg(&pPlugin->plugin, "RESULT", pPlugin->result) != 0) {
        return -1;
    }
    return QLIBPluginAction(action, &pPlugin->plugin);
}
