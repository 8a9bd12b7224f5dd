/*
 * Points the DBT at the caller's bytes without a copy, so they must outlive its use.
 */
#include "qlib_bdb.h"
#include "qlib_err.h"

int QLIBCBdbDbtSet(DBT *pDbt, const void *pData, size_t cbData)
{
    QLIB_ARG_CHECK(nullptr != pDbt, 0, -1);
    QLIB_ARG_CHECK(nullptr != pData, 0, -1);
    pDbt->data = const_cast<void *>(pData);
    pDbt->size = cbData;
    return 0;
}
