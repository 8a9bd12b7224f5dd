#ifndef KEST_CORE_BDB_INTERNAL_H
#define KEST_CORE_BDB_INTERNAL_H

// Shared by the key-value database sources.

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "qlib_bdb.h"
#include "qlib_err.h"

namespace kest::bdb {

// Reserved records: keys beginning with "#", each kept once.
inline constexpr char kSyncTimeKey[] = "#KEST@SYNC@TIME";         // stored without its NUL
inline constexpr size_t kSyncTimeKeySize = sizeof kSyncTimeKey - 1;
inline constexpr char kFileSyncTimePrefix[] = "#KEST@SYNC@TIME@";  // + path, with NUL
inline constexpr char kDeprecatedKey[] = "#KEST@DEPRECATED";       // stored with its NUL
inline constexpr size_t kDeprecatedKeySize = sizeof kDeprecatedKey;

inline bool IsReserved(const void *key, size_t size)
{
    return size > 0 && *static_cast<const char *>(key) == '#';
}

// The code for a failed library call: the common errno values, else the
// operation's own code.
inline int ErrorCode(int errnum, int fallback, bool mapNoSpace)
{
    switch (errnum) {
    case EIO: return QLIB_ERR_IO;
    case EINTR: return QLIB_ERR_INTERRUPTED;
    case ENOSPC: return mapNoSpace ? QLIB_ERR_NO_SPACE : fallback;
    default: return fallback;
    }
}

// The integer records hold 4 bytes, little-endian on every host.
int SetInt(QLIBBDB *db, const void *key, size_t keySize, int32_t value);
int GetInt(QLIBBDB *db, const void *key, size_t keySize, int32_t *value);

}  // namespace kest::bdb

#endif
