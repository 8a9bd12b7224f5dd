/*
 * Stores the time under a reserved key whose size leaves out the NUL.
 */
#include "bdb_internal.h"

int QLIBCBdbConfSyncTimeSet(QLIBBDB *pDb, int iTime)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    return kest::bdb::SetInt(pDb, kest::bdb::kSyncTimeKey, kest::bdb::kSyncTimeKeySize, iTime);
}
