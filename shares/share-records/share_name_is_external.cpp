/*
 * Tells whether a share name stands for external storage; where KESTEBoxIsSupported holds, every
 * non-null name does.
 */
#include "kest_bios.h"
#include "kest_share.h"

int KESTShareNameIsExternal(const char *szName, int *piType)
{
    // KESTShareNameTypeGet answers null with -1, whose bits would all test as set.
    if (szName == nullptr) {
        return 0;
    }
    int type = KESTShareNameTypeGet(szName);
    if (piType != nullptr) {
        *piType = type;
    }
    return (type & (KEST_SHARE_NAME_USB | KEST_SHARE_NAME_ESATA)) != 0 || KESTEBoxIsSupported() ? 1
                                                                                                : 0;
}
