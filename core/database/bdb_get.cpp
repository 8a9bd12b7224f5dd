/*
 * Looks up one key and passes the value found to QLIBCBdbDbtCopyOut, whose result becomes its own.
 */
#include "bdb_records.h"

int QLIBCBdbGet(QLIBBDB *pDb, const void *pKey, size_t cbKey, void **ppData, size_t *pcbData)
{
    QLIB_ARG_CHECK(nullptr != pDb && nullptr != pDb->pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != pKey && 0 < cbKey, cbKey, -1);
    QLIB_ARG_CHECK(nullptr != ppData, 0, -1);
    QLIB_ARG_CHECK(nullptr != pcbData, 0, -1);
    DB *db = pDb->pDb;
    DBT key = {const_cast<void *>(pKey), cbKey};
    DBT value = {};
    int rc = db->get(db, &key, &value, 0);
    // The library's get returns 1 for an absent key, which sets its own code and skips the errno
    // report.
    if (rc == 1) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    if (rc != 0) {
        KEST_BDB_FAILED("db->get", QLIB_ERR_DB_GET, false);
        return -1;
    }
    return QLIBCBdbDbtCopyOut(&value, ppData, pcbData, 1);
}
