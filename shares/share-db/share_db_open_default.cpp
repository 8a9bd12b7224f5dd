#include "kest_share.h"

KEST_SHARE_DB *KESTShareDBOpenDefault(void)
{
    KEST_SHARE_DB *db = nullptr;
    int result = KESTShareDBOpen(&db, KEST_SHARE_DB_PATH);
    if (result < 0) {
        return nullptr;
    }
    // A stale database is still an answer when it cannot be rebuilt.
    KESTShareDBCheckAndRebuild(&db);
    return db;
}
