#ifndef KEST_CORE_QLIB_STAT_H
#define KEST_CORE_QLIB_STAT_H

// Extended stat (the standard fields plus the creation time) and the setting
// of file times, over the appliance kernel's calls.

#include "kest_platform_stat.h"
#include "qlib_defs.h"

// The times QLIBCFileUTime sets, in this order.
typedef struct QLIBFILETIMES {
    KESTTIMESPEC atime;
    KESTTIMESPEC mtime;
    KESTTIMESPEC crtime;
} QLIBFILETIMES;

#ifdef __cplusplus
static_assert(sizeof(QLIBFILETIMES) == 24, "three pairs of 32-bit words");
#endif

// Flags of QLIBCFileUTime.
#define QLIB_UTIME_ACCESS_MODIFY 0x1  // access and modification time (utimensat)
#define QLIB_UTIME_CREATION 0x2       // creation time (the record is required)
#define QLIB_UTIME_NOFOLLOW 0x1000    // act on a final symbolic link itself
#define QLIB_UTIME_LOG 0x2000         // log failures

QLIB_BEGIN_DECLS

// Extended stat of a path (KESTST_* flags). With KESTST_CRTIME a creation time
// the file system did not record is taken from the earliest of the other
// times. The case-insensitive lookup is refused (QLIB_ERR_BAD_PARAMETER; QLIB_ERR_NOT_PERMITTED for
// QLIBCFileFStat). Returns 0, or -1 (QLIB_ERR_READ_FAILED when the call fails).
int QLIBCFileStat(const char *szFilePath, int flags, KESTSTAT *pSt);
int QLIBCFileLStat(const char *szFilePath, int flags, KESTSTAT *pSt);
int QLIBCFileFStat(int fd, int flags, KESTSTAT *pSt);

// Sets the times of a path (QLIB_UTIME_* flags); a null record with
// QLIB_UTIME_ACCESS_MODIFY alone means now. Returns 0, or -1: QLIB_ERR_NOT_PERMITTED when the
// change is refused or unsupported, QLIB_ERR_OPERATION for other failures.
int QLIBCFileUTime(const char *szFilePath, int flags, const QLIBFILETIMES *pTime);

QLIB_END_DECLS

#endif
