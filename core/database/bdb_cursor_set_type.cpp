/*
 * Only stores the type; the cursor itself moves at the next QLIBCBdbCursorGet.
 */
#include "qlib_bdb.h"
#include "qlib_err.h"

int QLIBCBdbCursorSetType(QLIBBDB *pDb, int iType)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(QLIB_BDB_CURSOR_KEY <= iType && iType <= QLIB_BDB_CURSOR_PREV, iType, -1);
    pDb->iCursorType = iType;
    return 0;
}
