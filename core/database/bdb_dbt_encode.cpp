/*
 * Runs a record's bytes through the database tables into a buffer of the caller's; *pcbData goes
 * in as the buffer's size and comes out as the record's.
 */
#include "encoding/obfuscation.h"
#include "qlib_bdb.h"
#include "qlib_err.h"
#include "qlib_log.h"

int QLIBCBdbDbtEncode(const DBT *pDbt, void *pData, size_t *pcbData)
{
    QLIB_ARG_CHECK_TEXT(nullptr != pDbt, "((void *)0) != pDbt", 0, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != pData, "((void *)0) != ppData", 0, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != pcbData, "NULL != pcbData", 0, -1);
    QLIB_ARG_CHECK(nullptr != pDbt->data || 0 == pDbt->size, pDbt->size, -1);
    // Checked before any write: a 10-byte record and a size of 8 leave the buffer untouched.
    if (*pcbData < pDbt->size) {
        QLIB_LOG(LOG_ERR, "%s:%d iLen is not enough!!");
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    kest::core::ClearAndApply(kest::core::DatabaseTables(), pDbt->data, pDbt->size, pData,
                              *pcbData);
    *pcbData = pDbt->size;
    return 0;
}
