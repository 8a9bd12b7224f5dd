/*
 * Stores the value that QLIBCBdbDeprecatedGet reads back.
 */
#include "bdb_records.h"

int QLIBCBdbDeprecatedSet(QLIBBDB *pDb, int iValue)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    using namespace kest::core;
    return SetIntRecord(pDb, kDeprecatedKey, kDeprecatedKeySize, iValue);
}
