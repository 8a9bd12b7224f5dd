/*
 * Looks up a function in the HA library, loading it if need be. Success takes a reference through
 * KESTHADlInit, to be given back with KESTHADlClose.
 */
#include <dlfcn.h>

#include "ha_library.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTHADlGetFP(const char *szSymbol, void **ppFunction)
{
    if (ppFunction == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to KESTHADlGetFP: %s.\n", szSymbol ? szSymbol : "(null)");
        return -1;
    }
    int result = KESTHADlInit();
    if (result == -2) {
        return -2;
    }
    if (result != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to KESTHADlGetFP: %s.\n", szSymbol ? szSymbol : "(null)");
        return -1;
    }
    dlerror();
    *ppFunction = szSymbol != nullptr ? dlsym(kest::disks::gHADLHandle, szSymbol) : nullptr;
    dlerror();
    return 0;
}
