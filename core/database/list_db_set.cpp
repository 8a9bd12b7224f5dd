/*
 * Stores a string list under its upper-cased name, so that names differing only in case share a
 * key. The key is built first, then the list is packed and both go to QLIBCBdbSet; the two buffers
 * are freed on every return.
 */
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qlib_bdb.h"
#include "qlib_err.h"
#include "qlib_unicode.h"

int QLIBCListDBSetEx(QLIBBDB *pDb, const char *szKey, const QLIBSZLIST *pList, int fReserved)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != szKey, 0, -1);
    QLIB_ARG_CHECK(nullptr != pList, 0, -1);

    // This call only measures: upper-casing UTF-8 can change the number of bytes.
    int upperLength = QLIBCUnicodeUTF8StrUpper(szKey, nullptr, 0);
    if (upperLength < 0) {
        return -1;
    }
    // "#", the upper-cased name and its NUL.
    const size_t prefix = fReserved ? 1 : 0;
    // A reserved "users" takes 1 + 5 + 1 = 7 bytes, for "#USERS" and its NUL.
    const size_t keySize = prefix + static_cast<size_t>(upperLength) + 1;
    std::unique_ptr<char, decltype(&free)> key(static_cast<char *>(calloc(1, keySize)), &free);
    if (!key) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (fReserved) {
        key.get()[0] = '#';
    }
    if (QLIBCUnicodeUTF8StrUpper(szKey, key.get() + prefix, upperLength + 1) != upperLength) {
        return -1;
    }

    std::unique_ptr<void, decltype(&free)> packed(QLIBIListDBPack(pList, pList->cbAlloc), &free);
    if (!packed) {
        return -1;
    }
    return QLIBCBdbSet(pDb, key.get(), keySize, packed.get(), pList->cbAlloc);
}

// The leading "#" makes QLIBCBdbSet delete the earlier list first, even where keys may repeat.
int QLIBCListDBSet(QLIBBDB *pDb, const char *szKey, const QLIBSZLIST *pList)
{
    return QLIBCListDBSetEx(pDb, szKey, pList, 1);
}
