/*
 * Switches a share's recycle bin on or off by loading the share, changing one flag and storing it,
 * while "home" goes to its own setter.
 */
#include "kest_share_change.h"
#include "qlib_err.h"
#include "qlib_unicode.h"

int KESTShareRecycleBinSet(const char *szShare, int blEnable)
{
    QLIB_ARG_CHECK(((void *)0) != szShare, 0, -1);
    if (QLIBCUnicodeUTF8StrCaseCmp(szShare, "home") == 0) {
        return KESTHomeRecycleBinSet(blEnable);
    }
    // Starts as null because it is freed even when the load fails.
    KESTSHARE *share = nullptr;
    if (KESTShareGet(szShare, &share) != 0) {
        KESTShareFree(share);
        return -1;
    }
    if (blEnable) {
        share->flags |= KEST_SHARE_RECYCLE;
    } else {
        share->flags &= ~static_cast<uint32_t>(KEST_SHARE_RECYCLE);
    }
    int rc = KESTShareSet(szShare, share, nullptr);
    KESTShareFree(share);
    return rc;
}
