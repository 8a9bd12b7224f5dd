#include "kest_share.h"
#include "qlib_err.h"
#include "share_db_access.h"

int KESTShareDBCheckAndRebuild(KEST_SHARE_DB **ppDb)
{
    QLIB_ARG_CHECK(nullptr != ppDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != *ppDb, 0, -1);
    return kest::shares::OnHandle(ppDb, [](void **handle) {
        return kest::shares::CheckAndRebuildSet(kest::shares::ShareDbSet(), handle);
    });
}
