/*
 * Looks a group name up in the name database of an open handle, leaving the search and the copying
 * to StoredNameGet. A refused argument gives 0 here, not -1.
 */
#include "account_stored_name.h"
#include "kest_group.h"
#include "qlib_err.h"

int KESTGroupDBCheckExists(KEST_GROUP_DB *pDb, const char *szUpperName, int cchName, char *szBuf,
                           int cbBuf)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, 0);
    QLIB_ARG_CHECK(nullptr != pDb->pName, 0, 0);
    QLIB_ARG_CHECK(nullptr != szUpperName, 0, 0);
    QLIB_ARG_CHECK(0 <= cchName, cchName, 0);
    // Buffer and size go together: null with 0 asks for no copy, while null with 16, or a buffer
    // with 0, is refused.
    QLIB_ARG_CHECK(nullptr != szBuf || 0 == cbBuf, cbBuf, 0);
    QLIB_ARG_CHECK(nullptr == szBuf || 0 < cbBuf, cbBuf, 0);
    return kest::shares::StoredNameGet(pDb->pName, szUpperName, cchName, szBuf, cbBuf,
                                       QLIB_ERR_GROUP_NOT_FOUND);
}
