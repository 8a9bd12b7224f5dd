#ifndef KEST_CORE_BDB_CHANGE_COUNTS_H
#define KEST_CORE_BDB_CHANGE_COUNTS_H

// The change counts of the open handles (qlib_bdb_changes.h): raised by the
// handles' writers, forgotten at the close.

#include "qlib_bdb.h"

namespace kest::core {

void BdbChangeCounted(const QLIBBDB *db);
void BdbChangesForget(const QLIBBDB *db);
unsigned long BdbChangeCount(const QLIBBDB *db);

}  // namespace kest::core

#endif
