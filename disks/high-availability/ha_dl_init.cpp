/*
 * Loads the HA library on first use and counts references after that. Each successful call adds
 * one, which KESTHADlClose takes back; -2 means that HA is not running, -1 that loading failed.
 */
#include <dlfcn.h>

#include "ha_library.h"
#include "qlib_log.h"

namespace {

// The library's own start: looked up and called once per load. 0, or -1
// after logging why.
int EnvPathInit(void *handle)
{
    // Clears any older error, so that what dlerror reports next comes from this dlsym.
    dlerror();
    void *function = dlsym(handle, "HAEnvPathInit");
    const char *error = dlerror();
    if (error != nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to dlsym: %s\n", error);
        return -1;
    }
    if (function == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d null function pointer.\n");
        return -1;
    }
    if (reinterpret_cast<int (*)(void)>(function)() == -1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to HAEnvPathInit.\n");
        return -1;
    }
    return 0;
}

}  // namespace

int KESTHADlInit(void)
{
    using kest::disks::gHADLHandle;
    using kest::disks::gHADLHandleRef;
    if (gHADLHandleRef < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d gHADLHandleRef < 0.");
        gHADLHandleRef = 0;
    }
    // Already loaded: neither the running check nor the library's start is repeated.
    if (gHADLHandle != nullptr) {
        ++gHADLHandleRef;
        return 0;
    }
    if (KESTHAIsRunning() != 1) {
        return -2;
    }
    void *handle = dlopen(KEST_HA_LIBRARY_PATH, RTLD_LAZY);
    if (handle == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to dlopen.\n");
        return -1;
    }
    if (EnvPathInit(handle) != 0) {
        // The next call starts over with a fresh load.
        dlclose(handle);
        return -1;
    }
    // The handle is stored only after the start succeeded, so a failed load leaves handle and
    // count unchanged.
    gHADLHandle = handle;
    ++gHADLHandleRef;
    return 0;
}
