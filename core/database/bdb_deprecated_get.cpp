/*
 * The stored value is itself the return value; a failed read gives -1.
 */
#include "bdb_records.h"

int QLIBCBdbDeprecatedGet(QLIBBDB *pDb)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    int32_t value = 0;
    using namespace kest::core;
    if (GetIntRecord(pDb, kDeprecatedKey, kDeprecatedKeySize, &value) != 0) {
        return -1;
    }
    return value;
}
