/*
 * Keeps a 32-bit integer as a four-byte record through the general set and get calls, building the
 * bytes by shifts so that the host's byte order plays no part.
 */
#include <cstdlib>

#include "bdb_records.h"

namespace kest::core {

int SetIntRecord(QLIBBDB *db, const void *key, size_t keySize, int32_t value)
{
    // Unsigned, so that negative values shift predictably: -2 becomes 0xFFFFFFFE and is stored as
    // FE FF FF FF.
    auto bits = static_cast<uint32_t>(value);
    unsigned char stored[4] = {
        static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
        static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    return QLIBCBdbSet(db, key, keySize, stored, sizeof stored);
}

int GetIntRecord(QLIBBDB *db, const void *key, size_t keySize, int32_t *value)
{
    void *data = nullptr;
    size_t size = 0;
    if (QLIBCBdbGet(db, key, keySize, &data, &size) != 0) {
        QLIBCBdbFree(data);
        return -1;
    }
    int rc = -1;
    // Any other size is a format error and leaves *value untouched.
    if (size == 4) {
        const auto *b = static_cast<const unsigned char *>(data);
        *value =
            static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
        rc = 0;
    } else {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
    }
    QLIBCBdbFree(data);
    return rc;
}

}  // namespace kest::core
