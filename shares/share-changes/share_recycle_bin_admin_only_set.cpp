/*
 * Brings a share's admin-only recycle bin flag to the wanted state, while "home" in any letter
 * case succeeds unchanged.
 */
#include "kest_share_change.h"
#include "qlib_err.h"
#include "qlib_unicode.h"

int KESTShareRecycleBinAdminOnlySet(const char *szShare, int blAdminOnly)
{
    QLIB_ARG_CHECK(((void *)0) != szShare, 0, -1);
    if (QLIBCUnicodeUTF8StrCaseCmp(szShare, "home") == 0) {
        return 0;
    }
    KESTSHARE *share = nullptr;
    if (KESTShareGet(szShare, &share) != 0) {
        KESTShareFree(share);
        return -1;
    }
    int rc = 0;
    bool adminOnly = (share->flags & KEST_SHARE_RECYCLE_ADMIN) != 0;
    // Any nonzero blAdminOnly counts as set. The toggle is right only because the states differ,
    // and an unchanged share is not stored.
    if (adminOnly != (blAdminOnly != 0)) {
        share->flags ^= KEST_SHARE_RECYCLE_ADMIN;
        rc = KESTShareSet(szShare, share, nullptr);
    }
    KESTShareFree(share);
    return rc;
}
