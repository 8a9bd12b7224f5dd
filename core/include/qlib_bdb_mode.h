#ifndef KEST_CORE_QLIB_BDB_MODE_H
#define KEST_CORE_QLIB_BDB_MODE_H

#include <sys/types.h>

#include "qlib_bdb.h"

QLIB_BEGIN_DECLS

// QLIBCBdbOpen with the file's mode in place of 0666: the mode of a file it
// creates, and the mode set on the file when the caller is root. For the
// library's own databases that hold what not every user may read or write.
QLIBBDB *QLIBIBdbOpenMode(const char *szPath, int flags, int fDup, mode_t mode);
// QLIBIBdbOpenMode with a page cache of up to cacheBytes, taken as pages are
// touched: a build of thousands of records, or many lookups through one
// handle, then reads each page once. Written pages reach the file when the
// handle is closed, so a full file system shows there.
QLIBBDB *QLIBIBdbOpenCached(const char *szPath, int flags, int fDup, mode_t mode,
                            unsigned cacheBytes);

QLIB_END_DECLS

#endif
