#include "qlib_plugin.h"

#include <cstdio>
#include <cstring>

#include "err_keeper.h"
#include "qlib_err.h"

namespace {

// Names that would change what the scripts run rather than tell them
// something: the search path and the dynamic loader's variables.
bool IsReservedName(const char *name)
{
    return strcmp(name, "PATH") == 0 || strncmp(name, "LD_", 3) == 0;
}

// The name of an environment variable: one holding "=" could not be set,
// and the child would run no script at all.
bool IsVariableName(const char *name)
{
    return name[0] != '\0' && strchr(name, '=') == nullptr;
}

}  // namespace

int QLIBPluginSetArg(QLIBPLUGIN *pCtx, const char *szName, const char *szValue)
{
    kest::core::ErrKeeper keeper;
    if (pCtx == nullptr || pCtx->pArgs == nullptr || szName == nullptr || !IsVariableName(szName) ||
        szValue == nullptr || IsReservedName(szName)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return QLIBCSzHashSetValue(&pCtx->pArgs, szName, szValue) < 0 ? -1 : 0;
}

int QLIBPluginSetIntArg(QLIBPLUGIN *pCtx, const char *szName, int value)
{
    kest::core::ErrKeeper keeper;
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return QLIBPluginSetArg(pCtx, szName, text);
}
