/*
 * Checks the handle, then stores the time as one integer record.
 */
#include "bdb_records.h"

int QLIBCBdbConfSyncTimeSet(QLIBBDB *pDb, int iTime)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    using namespace kest::core;
    return SetIntRecord(pDb, kSyncTimeKey, kSyncTimeKeySize, iTime);
}
