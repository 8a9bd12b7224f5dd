/*
 * Writes one record: the value is encoded into a scratch buffer, a reserved key's earlier record
 * is removed, and the encoded value is put. Encoding comes first, so that its failure leaves the
 * database untouched and no change counted.
 */
#include <cstdlib>
#include <memory>

#include "bdb_change_counts.h"
#include "bdb_records.h"

int QLIBCBdbSet(QLIBBDB *pDb, const void *pKey, size_t cbKey, const void *pData, size_t cbData)
{
    QLIB_ARG_CHECK(nullptr != pDb && nullptr != pDb->pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != pKey && 0 < cbKey, cbKey, -1);
    QLIB_ARG_CHECK(nullptr != pData && 0 < cbData, cbData, -1);
    DB *db = pDb->pDb;

    std::unique_ptr<void, decltype(&free)> stored(malloc(cbData), &free);
    if (!stored) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    DBT plain = {const_cast<void *>(pData), cbData};
    // Holds the buffer's capacity going in and the encoded length coming out.
    size_t cbStored = cbData;
    if (QLIBCBdbDbtEncode(&plain, stored.get(), &cbStored) != 0) {
        return -1;
    }
    DBT key = {const_cast<void *>(pKey), cbKey};
    DBT value = {stored.get(), cbStored};

    // Counted before it is tried: a failed one may have changed pages too.
    kest::core::BdbChangeCounted(pDb);
    // A reserved record stays single, even where keys may repeat.
    if (kest::core::IsReservedKey(pKey, cbKey) && db->del(db, &key, 0) < 0) {
        // Only a negative result ends here; del gives 1 when there was no earlier record, and the
        // put goes ahead.
        KEST_BDB_FAILED("db->del", QLIB_ERR_DB_DELETE, true);
        return -1;
    }
    if (db->put(db, &key, &value, 0) != 0) {
        KEST_BDB_FAILED("db->put", QLIB_ERR_DB_PUT, true);
        return -1;
    }
    return 0;
}
