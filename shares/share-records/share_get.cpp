/*
 * Reads one share by name through a LockedShareDb held for this call alone, and returns what
 * KESTShareDBGet answered.
 */
#include "accounts/account_lock.h"
#include "kest_share.h"
#include "qlib_err.h"

int KESTShareGet(const char *szName, KESTSHARE **ppShare)
{
    QLIB_ARG_CHECK(nullptr != szName, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppShare, 0, -1);
    kest::shares::LockedShareDb live;
    if (live.Db() == nullptr) {
        return -1;
    }
    int rc = KESTShareDBGet(live.Db(), szName, ppShare);
    // The answer stands whatever the release says.
    live.Close();
    return rc;
}
