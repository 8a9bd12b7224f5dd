/*
 * Stores the value under a reserved key whose size counts the NUL.
 */
#include "bdb_internal.h"

int QLIBCBdbDeprecatedSet(QLIBBDB *pDb, int iValue)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    return kest::bdb::SetInt(pDb, kest::bdb::kDeprecatedKey, kest::bdb::kDeprecatedKeySize, iValue);
}
