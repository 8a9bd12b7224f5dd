#include "qlib_bdb_mode.h"

QLIBBDB *QLIBIBdbOpenMode(const char *szPath, int flags, int fDup, mode_t mode)
{
    // The library's own few pages: each write reaches the file as it is made,
    // so that a full volume is reported by the write that did not fit.
    return QLIBIBdbOpenCached(szPath, flags, fDup, mode, 0);
}
