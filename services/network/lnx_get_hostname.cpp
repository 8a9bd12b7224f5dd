#include <cstring>
#include <unistd.h>

#include "kest_net_interface.h"
#include "qlib_err.h"
#include "qlib_lock.h"

int KESTLnxGetHostname(char *szOut)
{
    if (szOut == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::core::LockHold lock(QLIB_LOCK_HOST, QLIB_LOCK_SHARED, 5);
    if (!lock.Held()) {
        QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
        return -1;
    }
    // Room for the longest host name; the name is cut at the 64th byte.
    char name[65];
    if (gethostname(name, sizeof name) != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    name[63] = '\0';
    name[strcspn(name, ".")] = '\0';
    strcpy(szOut, name);
    return szOut[0] != '\0' ? 1 : 0;
}
