/*
 * Moves the handle's cursor and copies the record it lands on into the caller's buffers.
 * iCursorType picks the move for db->seq, and skipping a reserved record rewrites it so that the
 * loop goes on from there. Key and value leave through QLIBCBdbDbtCopyOut, the value alone with
 * decoding.
 */
#include "bdb_records.h"

namespace {

unsigned SeqFlag(int type)
{
    switch (type) {
    case QLIB_BDB_CURSOR_KEY:
        return R_CURSOR;
    case QLIB_BDB_CURSOR_FIRST:
        return R_FIRST;
    case QLIB_BDB_CURSOR_LAST:
        return R_LAST;
    case QLIB_BDB_CURSOR_PREV:
        return R_PREV;
    default:
        return R_NEXT;
    }
}

// Where stepping over a reserved record goes on: onwards from the first
// record (or from a searched key), backwards from the last.
int TypeAfterReserved(int type)
{
    switch (type) {
    case QLIB_BDB_CURSOR_LAST:
        return QLIB_BDB_CURSOR_PREV;
    case QLIB_BDB_CURSOR_PREV:
        return QLIB_BDB_CURSOR_PREV;
    default:
        return QLIB_BDB_CURSOR_NEXT;
    }
}

}  // namespace

int QLIBCBdbCursorGet(QLIBBDB *pDb, int fSkipReserved, void **ppKey, size_t *pcbKey, void **ppData,
                      size_t *pcbData)
{
    QLIB_ARG_CHECK(nullptr != pDb && nullptr != pDb->pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppKey && nullptr != pcbKey, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppData && nullptr != pcbData, 0, -1);
    DB *db = pDb->pDb;
    DBT key = {};
    DBT value = {};
    if (pDb->iCursorType == QLIB_BDB_CURSOR_KEY) {
        // The key to search for comes in through the same pointers that later receive the key
        // found.
        QLIB_ARG_CHECK(nullptr != *ppKey && 0 < *pcbKey, *pcbKey, -1);
        key = {*ppKey, *pcbKey};
    }
    for (;;) {
        int rc = db->seq(db, &key, &value, SeqFlag(pDb->iCursorType));
        if (rc == 1) {
            QLIB_ERR_SET(QLIB_ERR_DB_END);
            return -1;
        }
        if (rc != 0) {
            KEST_BDB_FAILED("db->seq", QLIB_ERR_DB_GET, false);
            return -1;
        }
        if (!fSkipReserved || !kest::core::IsReservedKey(key.data, key.size)) {
            break;
        }
        // Without this, R_FIRST or R_LAST would find the same reserved record for ever. The new
        // type stays in the handle; a call that skips nothing leaves the type alone, so FIRST
        // gives the first record again until the caller sets NEXT.
        pDb->iCursorType = TypeAfterReserved(pDb->iCursorType);
    }
    if (QLIBCBdbDbtCopyOut(&key, ppKey, pcbKey, 0) != 0) {
        return -1;
    }
    return QLIBCBdbDbtCopyOut(&value, ppData, pcbData, 1);
}
