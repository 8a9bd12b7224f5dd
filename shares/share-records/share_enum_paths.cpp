#include "accounts/account_lock.h"
#include "kest_share.h"
#include "qlib_err.h"

namespace {

struct PathsArg {
    int mask;
    PQLIBSZLIST *paths;
    bool failed;
};

// A listed share's path goes in beside its name: a path that cannot be
// stored stops the listing, so the two lists never fall out of step.
int TypeFilterKeepingPath(const KEST_SHARE_DB_ENUM_OPS *, const KESTSHARE *pShare, void *pArg)
{
    PathsArg *arg = static_cast<PathsArg *>(pArg);
    if (arg->failed || KESTShareDBTypeMatched(pShare, arg->mask) != 0) {
        return -1;
    }
    if (QLIBCSzListPush(arg->paths, pShare->szPath) < 0) {
        arg->failed = true;
        return -1;
    }
    return 0;
}

const KEST_SHARE_DB_ENUM_OPS kPathOps = {nullptr, TypeFilterKeepingPath, nullptr};

}  // namespace

int KESTShareEnumPaths(PQLIBSZLIST *ppList, PQLIBSZLIST *ppPaths, int typeMask)
{
    QLIB_ARG_CHECK(nullptr != ppList, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppPaths, 0, -1);
    QLIB_ARG_CHECK(0 < typeMask && typeMask <= KEST_SHARE_TYPE_ALL, typeMask, -1);
    kest::shares::LockedShareDb live;
    if (live.Db() == nullptr) {
        return -1;
    }
    PathsArg arg{typeMask, ppPaths, false};
    int rc = KESTShareDBEnum(live.Db(), ppList, &kPathOps, nullptr, &arg);
    live.Close();
    return arg.failed ? -1 : rc;
}
