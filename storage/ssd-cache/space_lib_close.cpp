/*
 * Closes a library handle, and does nothing for a null one.
 */
#include <dlfcn.h>

#include "kest_space_lib.h"

void KESTSpaceLibClose(void *pHandle)
{
    if (pHandle != nullptr) {
        dlclose(pHandle);
    }
}
