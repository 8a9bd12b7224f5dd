#ifndef KEST_CORE_BDB_RECORDS_H
#define KEST_CORE_BDB_RECORDS_H

// The key-value databases' reserved and integer records, and how a failed
// library call is reported.

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "qlib_bdb.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::core {

// Reserved records: keys beginning with "#", each kept once.
inline constexpr char kSyncTimeKey[] = "#KEST@SYNC@TIME";  // stored without its NUL
inline constexpr size_t kSyncTimeKeySize = sizeof kSyncTimeKey - 1;
inline constexpr char kFileSyncTimePrefix[] = "#KEST@SYNC@TIME@";  // + path, with NUL
inline constexpr char kDeprecatedKey[] = "#KEST@DEPRECATED";       // stored with its NUL
inline constexpr size_t kDeprecatedKeySize = sizeof kDeprecatedKey;

inline bool IsReservedKey(const void *key, size_t size)
{
    return size > 0 && *static_cast<const char *>(key) == '#';
}

// The code for a failed library call: the common errno values, else the
// operation's own code.
inline int BdbErrorCode(int errnum, int fallback, bool mapNoSpace)
{
    return mapNoSpace ? ErrFromErrno(errnum, {EIO, EINTR, ENOSPC}, fallback)
                      : ErrFromErrno(errnum, {EIO, EINTR}, fallback);
}

// Logs a failed library call ("db->put" ...) with its errno at the caller's
// file and line, and sets the code.
inline void ReportBdbFailure(const char *file, int line, const char *call, int errnum, int fallback,
                             bool mapNoSpace)
{
    errno = errnum;
    QLIBCLog(LOG_ERR, "%s:%d errno=%d/%m, %s failed.", file, line, errnum, call);
    QLIBCErrSet(BdbErrorCode(errnum, fallback, mapNoSpace), file, line);
}

#define KEST_BDB_FAILED(call, fallback, mapNoSpace) \
    kest::core::ReportBdbFailure(QLIB_SOURCE_FILE, __LINE__, call, errno, fallback, mapNoSpace)

// The integer records hold 4 bytes, little-endian on every host.
int SetIntRecord(QLIBBDB *db, const void *key, size_t keySize, int32_t value);
int GetIntRecord(QLIBBDB *db, const void *key, size_t keySize, int32_t *value);

}  // namespace kest::core

#endif
