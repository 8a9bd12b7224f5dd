/*
 * Lists the shares of the live database that match a type mask, with KESTShareDBTypeMatched as the
 * filter of KESTShareDBEnum.
 */
#include "accounts/account_lock.h"
#include "kest_share.h"
#include "qlib_err.h"

namespace {

int TypeFilter(const KEST_SHARE_DB_ENUM_OPS *, const KESTSHARE *pShare, void *pMask)
{
    // pMask points to the typeMask argument of KESTShareEnum, which outlives the enumeration.
    return KESTShareDBTypeMatched(pShare, *static_cast<int *>(pMask));
}

const KEST_SHARE_DB_ENUM_OPS kTypeOps = {nullptr, TypeFilter, nullptr};

}  // namespace

int KESTShareEnum(PQLIBSZLIST *ppList, int typeMask)
{
    QLIB_ARG_CHECK(nullptr != ppList, 0, -1);
    QLIB_ARG_CHECK(0 < typeMask && typeMask <= KEST_SHARE_TYPE_ALL, typeMask, -1);
    kest::shares::LockedShareDb live;
    if (live.Db() == nullptr) {
        return -1;
    }
    int rc = KESTShareDBEnum(live.Db(), ppList, &kTypeOps, nullptr, &typeMask);
    live.Close();
    return rc;
}
