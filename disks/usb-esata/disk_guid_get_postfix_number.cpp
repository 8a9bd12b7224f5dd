/*
 * Looks up the number that a map file assigns to a disk's GUID. The file, chosen by port type,
 * holds numbers as keys and GUIDs as values, so the search runs backwards: the pairs are loaded
 * into a hash, its keys are listed, and each key's value is compared with the GUID. *pNumber stays
 * -1 unless a match is found.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kest_disk.h"
#include "kest_extvol.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"

namespace {

// A key of the map as a number; false for one that is none.
bool NumberOf(const char *key, int *number)
{
    // strtol would accept leading blanks and a sign, so the first character must be a digit; an
    // empty key fails here too.
    if (key[0] < '0' || key[0] > '9') {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    long value = strtol(key, &end, 10);
    // "12" passes and "12a" does not; a number beyond int is refused before the narrowing cast.
    if (*end != '\0' || errno != 0 || value > INT_MAX) {
        return false;
    }
    *number = static_cast<int>(value);
    return true;
}

}  // namespace

int KESTDiskGUIDGetPostfixNumber(const char *szGuid, int *pNumber, int portType)
{
    if (szGuid == nullptr || pNumber == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pNumber = -1;
    const char *map = nullptr;
    if (portType == DISK_PORT_TYPE_ESATA) {
        map = KEST_ESATA_NUMBER_MAP;
    } else if (portType == DISK_PORT_TYPE_USB) {
        map = KEST_USB_NUMBER_MAP;
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d DISK_PORT_TYPE unsupported %d", portType);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::unique_ptr<QLIBSZHASH, decltype(&QLIBCSzHashFree)> pairs(QLIBCSzHashAlloc(1024),
                                                                  QLIBCSzHashFree);
    std::unique_ptr<QLIBSZLIST, decltype(&QLIBCSzListFree)> keys(QLIBCSzListAlloc(512),
                                                                 QLIBCSzListFree);
    if (!pairs || !keys) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The call receives the pointer's address and could put another pointer there. Ownership is
    // given up first and whatever comes back is taken over, even on failure, so the smart pointer
    // does not free a stale address.
    PQLIBSZHASH hash = pairs.release();
    int read = QLIBCFileGetPair(map, &hash);
    pairs.reset(hash);
    if (read < 0) {
        return -1;
    }
    PQLIBSZLIST list = keys.release();
    int listed = QLIBCSzHashEnumKey(pairs.get(), &list);
    keys.reset(list);
    if (listed < 0) {
        return -1;
    }
    // The first owner in the hash's slot order: the map should name each
    // GUID once.
    for (int i = 0; i < QLIBCSzListCount(keys.get()); ++i) {
        const char *key = QLIBCSzListItem(keys.get(), i);
        const char *value = QLIBCSzHashGetValue(pairs.get(), key);
        int number = 0;
        if (value != nullptr && strcmp(value, szGuid) == 0 && NumberOf(key, &number)) {
            *pNumber = number;
            return 0;
        }
    }
    QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
    return -1;
}
