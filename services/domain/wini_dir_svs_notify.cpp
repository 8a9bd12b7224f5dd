/*
 * Tells the dirsvs plugins about a change of domain membership. The caller passes the state from
 * before the change, and WINIDirSvsNotify reads the present one, so it has to be called
 * afterwards. RunAfter then fires the leave action for the old domain before the join action for
 * the new one.
 */
#include <cstring>

#include "qlib_log.h"
#include "qlib_plugin.h"
#include "wini.h"

namespace {

void RunAfter(QLIBPLUGIN *pCtx, const char *szDomain)
{
    QLIBPluginSetArg(pCtx, "TYPE", "domain");
    QLIBPluginSetArg(pCtx, "DOMAIN", szDomain);
    QLIBPluginSetIntArg(pCtx, "RESULT", 0);
    QLIBPluginAction(QLIB_PLUGIN_ACTION_POST, pCtx);
}

}  // namespace

void WINIDirSvsNotify(const char *szOldName, const char *szOldSid, int wasMember, int hadSid)
{
    char name[256] = "";
    int member = 0;
    if (WINIQuery1(name, sizeof name, &member, nullptr) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get domain info.");
        return;
    }
    char sid[1024] = "";
    // Anything but 1 means that sid was not filled in, so a 0 ends the notification too.
    if (member && KESTDomSidGet(sid, sizeof sid) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get domain sid.");
        return;
    }
    QLIBPLUGIN join;
    QLIBPLUGIN leave;
    // Zeroed up front because the failure path below exits both contexts, even when the first init
    // failed and the second never ran.
    memset(&join, 0, sizeof join);
    memset(&leave, 0, sizeof leave);
    if (QLIBPluginInit("dirsvs", "dirsvs_join", &join) != 0 ||
        QLIBPluginInit("dirsvs", "dirsvs_leave", &leave) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed Init Plugins");
        QLIBPluginExit(&join);
        QLIBPluginExit(&leave);
        return;
    }
    const char *oldName = szOldName != nullptr ? szOldName : "";
    if (wasMember) {
        // An old SID decides when there was one, otherwise the name does. With an equal SID
        // nothing fires even if the name has changed; with a different one, leave and join both
        // fire even under the same name.
        bool same = member && (hadSid ? szOldSid != nullptr && strcmp(szOldSid, sid) == 0
                                      : strcmp(oldName, name) == 0);
        if (same) {
            QLIBPluginExit(&join);
            QLIBPluginExit(&leave);
            return;
        }
        RunAfter(&leave, oldName);
    }
    if (member) {
        RunAfter(&join, name);
    }
    QLIBPluginExit(&join);
    QLIBPluginExit(&leave);
}
