#ifndef KEST_CORE_QLIB_BDB_CHANGES_H
#define KEST_CORE_QLIB_BDB_CHANGES_H

#include "qlib_bdb.h"

QLIB_BEGIN_DECLS

// How many changes (sets and deletes, tried) were made through the handle
// since it was opened: whoever keeps what a handle read tells by it whether
// the handle's pages are still the file's or hold changes of its own. The
// handle's layout stays as it is; the count is kept beside it.
unsigned long QLIBIBdbChanges(const QLIBBDB *pDb);

QLIB_END_DECLS

#endif
