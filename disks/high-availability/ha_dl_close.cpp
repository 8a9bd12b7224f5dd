/*
 * Gives back one reference to the HA library and unloads it with the last.
 */
#include <dlfcn.h>

#include "ha_library.h"
#include "qlib_log.h"

void KESTHADlClose(void)
{
    using kest::disks::gHADLHandle;
    using kest::disks::gHADLHandleRef;
    if (gHADLHandleRef < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d gHADLHandleRef < 0.");
        gHADLHandleRef = 0;
    } else if (gHADLHandleRef > 0) {
        // From 2 to 1 the library stays loaded; from 1 to 0 the test below closes it.
        --gHADLHandleRef;
    } else if (gHADLHandle != nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d gHADLHandleRef == 0 but gHADLHandle exists.");
    }
    if (gHADLHandleRef == 0 && gHADLHandle != nullptr) {
        dlclose(gHADLHandle);
        gHADLHandle = nullptr;
    }
}
