/*
 * Resolves one symbol, opening the library on the first request and reusing the caller's handle on
 * later ones. The caller's handle is filled in only once a symbol has been found, so a failed
 * first look-up leaves it null.
 */
#include <dlfcn.h>

#include "kest_space_lib.h"
#include "qlib_err.h"
#include "qlib_log.h"

void *KESTSpaceLibSymbolGet(void **ppHandle, const char *szLibPath, const char *szSymbol)
{
    if (ppHandle == nullptr || szSymbol == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    void *handle = *ppHandle;
    if (handle == nullptr) {
        if (szLibPath == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return nullptr;
        }
        // Kept mapped after dlclose: what it handed out may outlive the handle.
        handle = dlopen(szLibPath, RTLD_LAZY | RTLD_NODELETE);
        if (handle == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to dlopen [%s], errno=%m.", szLibPath);
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
            return nullptr;
        }
    }
    // Clears any older error: a symbol may itself be null, so the dlerror after dlsym is what
    // tells failure.
    dlerror();
    void *symbol = dlsym(handle, szSymbol);
    if (const char *error = dlerror()) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to dlsym, errno=%s.", error);
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        // A library opened for this look-up alone goes again.
        if (*ppHandle == nullptr) {
            dlclose(handle);
        }
        return symbol;
    }
    *ppHandle = handle;
    return symbol;
}
