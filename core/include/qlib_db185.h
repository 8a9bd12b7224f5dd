#ifndef KEST_CORE_QLIB_DB185_H
#define KEST_CORE_QLIB_DB185_H

// The Berkeley DB 1.85 interface, bound to the 1.85 library itself. The
// header we take its types from renames dbopen to the newer library's
// compatibility entry, which does not write 1.85 files; the name is restored
// here so that dbopen is the 1.85 library's own.

#include <db_185.h>

#undef dbopen

#include "qlib_defs.h"

QLIB_BEGIN_DECLS

DB *dbopen(const char *file, int flags, int mode, DBTYPE type, const void *openinfo);

QLIB_END_DECLS

#endif
