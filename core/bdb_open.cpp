/*
 * Forwards to the opener that takes a mode, with 0666 fixed.
 */
#include "qlib_bdb.h"
#include "qlib_bdb_mode.h"

QLIBBDB *QLIBCBdbOpen(const char *szPath, int flags, int fDup)
{
    return QLIBIBdbOpenMode(szPath, flags, fDup, 0666);
}
