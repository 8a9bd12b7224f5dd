/*
 * Deletes a key's records, and tells a key that was not there from a delete that failed.
 */
#include "bdb_change_counts.h"
#include "bdb_records.h"

int QLIBCBdbDelete(QLIBBDB *pDb, const void *pKey, size_t cbKey)
{
    QLIB_ARG_CHECK(nullptr != pDb && nullptr != pDb->pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != pKey && 0 < cbKey, cbKey, -1);
    DB *db = pDb->pDb;
    DBT key = {const_cast<void *>(pKey), cbKey};
    // Counted before the delete, so the count rises even when nothing is found or the delete
    // fails.
    kest::core::BdbChangeCounted(pDb);
    // Every record of the key goes, duplicates included.
    int rc = db->del(db, &key, 0);
    if (rc == 1) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    if (rc != 0) {
        KEST_BDB_FAILED("db->del", QLIB_ERR_DB_DELETE, true);
        return -1;
    }
    return 0;
}
