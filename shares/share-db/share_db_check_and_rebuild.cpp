#include "kest_share.h"
#include "qlib_err.h"
#include "share_db_access.h"
#include "share_db_view.h"

int KESTShareDBCheckAndRebuild(KEST_SHARE_DB **ppDb)
{
    QLIB_ARG_CHECK(nullptr != ppDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != *ppDb, 0, -1);
    // Judged by the file as it is, not by pages another change left behind;
    // opened again for that, the handle counts as reopened.
    bool reopened = false;
    kest::shares::ShareViewRefresh(*ppDb, &reopened);
    int rc = kest::shares::OnHandle(ppDb, [](void **handle) {
        return kest::shares::CheckAndRebuildSet(kest::shares::ShareDbSet(), handle);
    });
    return rc == 0 && reopened ? 1 : rc;
}
