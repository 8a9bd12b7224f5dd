/*
 * Finds one share by an attribute's text under a LockedShareDb; attr is passed on as given, 1
 * being what KESTShareIsShareRecycle uses for a path.
 */
#include "accounts/account_lock.h"
#include "kest_share.h"
#include "qlib_err.h"

int KESTShareGetByAttrStr(const char *szShareAttr, int attr, KESTSHARE **ppShare)
{
    QLIB_ARG_CHECK(((void *)0) != szShareAttr, 0, -1);
    QLIB_ARG_CHECK(NULL != ppShare, 0, -1);
    kest::shares::LockedShareDb live;
    if (live.Db() == nullptr) {
        return -1;
    }
    int rc = KESTShareDBGetByAttrStr(live.Db(), szShareAttr, attr, ppShare);
    live.Close();
    return rc;
}
