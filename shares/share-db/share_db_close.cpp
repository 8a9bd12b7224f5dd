/*
 * Rejects a null handle with an error, otherwise closes and frees it.
 */
#include "kest_share.h"
#include "qlib_err.h"
#include "share_db_access.h"

void KESTShareDBClose(KEST_SHARE_DB *pDb)
{
    if (pDb == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return;
    }
    kest::shares::CloseShareDb(pDb);
}
