#include "qlib_bdb.h"
#include "qlib_bdb_mode.h"

QLIBBDB *QLIBCBdbOpen(const char *szPath, int flags, int fDup)
{
    // The appliance's daemons write the databases as root; others only read
    // them, so none is left open to every writer.
    return QLIBIBdbOpenMode(szPath, flags, fDup, 0644);
}
