#ifndef KEST_CORE_QLIB_PLUGIN_H
#define KEST_CORE_QLIB_PLUGIN_H

// Hooks for add-on packages: for an event (an operation such as creating a
// share), the executable scripts of the event's directories that declare a
// compatible interface version run once before the change and once after
// it, with the operation's parameters as their environment.
//
// Scripts run in a separate process with a minimal environment and 2 seconds
// each; none of these calls changes the caller's error state (their own
// codes show only in their log lines).

#include "qlib_defs.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"

// The caller owns the record; QLIBPluginInit fills it, QLIBPluginExit
// releases what it holds.
typedef struct QLIBPLUGIN {
    int fInit;             // set by a successful QLIBPluginInit
    PQLIBSZLIST pScripts;  // full paths, in running order
    PQLIBSZHASH pArgs;     // argument name to text
} QLIBPLUGIN;

// Actions: the scripts run with "--pre" or "--post".
#define QLIB_PLUGIN_ACTION_PRE 4
#define QLIB_PLUGIN_ACTION_POST 5

QLIB_BEGIN_DECLS

// Collects the scripts of "/usr/libexec/<event>" and then
// "/usr/local/libexec/<event>", each in name order, that print a version of
// the module's interface for "--sdk-mod-ver" (same major, minor not above
// the module's). 0, or -1 (logged) for a null argument, an unknown module, an
// event that is no single folder name (empty, ".", ".." or holding "/"), a
// failed allocation or a directory that cannot be listed.
int QLIBPluginInit(const char *szModule, const char *szEvent, QLIBPLUGIN *pCtx);
// Appends the compatible scripts of one directory (nothing when it is
// missing). Each script runs once with "--sdk-mod-ver" and has 10 seconds to
// print its version; one that does not is killed, logged and passed over.
// 0, or -1 when the directory cannot be listed.
int QLIBIPluginScriptsCollect(PQLIBSZLIST *ppList, const char *szDir, int major, int minor);

// Sets an argument, which the scripts see as an environment variable of that
// name. An empty name or one holding "=" is refused (no variable has it), and
// so are PATH and names beginning with LD_: they would change what the
// scripts run. 0 or -1.
int QLIBPluginSetArg(QLIBPLUGIN *pCtx, const char *szName, const char *szValue);
int QLIBPluginSetIntArg(QLIBPLUGIN *pCtx, const char *szName, int value);

// Runs every collected script, in order, with the action's argument and the
// arguments as its only environment beside PATH, and waits for them all
// (each is killed at 2 seconds and counts as run). A context whose
// initialisation failed runs nothing and gives 0. 0, or -1 (logged).
int QLIBPluginAction(int action, QLIBPLUGIN *pCtx);

// Frees the scripts and the arguments. 0, or -1 for a null context.
int QLIBPluginExit(QLIBPLUGIN *pCtx);

QLIB_END_DECLS

#endif
