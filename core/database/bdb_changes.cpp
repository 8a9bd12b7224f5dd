/*
 * Reads the handle's count under the counts' lock; 0 when none was counted.
 */
#include "bdb_change_counts.h"
#include "qlib_bdb_changes.h"

unsigned long QLIBIBdbChanges(const QLIBBDB *pDb)
{
    return kest::core::BdbChangeCount(pDb);
}
