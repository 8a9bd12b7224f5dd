/*
 * Reads the time into a local first, so *piTime keeps its old value when the record cannot be
 * read.
 */
#include "bdb_records.h"

int QLIBIBdbConfSyncTimeGet(QLIBBDB *pDb, int *piTime)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != piTime, 0, -1);
    int32_t value = 0;
    using namespace kest::core;
    if (GetIntRecord(pDb, kSyncTimeKey, kSyncTimeKeySize, &value) != 0) {
        return -1;
    }
    *piTime = value;
    return 0;
}
