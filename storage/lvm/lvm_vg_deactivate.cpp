/*
 * Deactivates a volume group by passing `-an` and its path to VgChange.
 */
#include "kest_lvm.h"
#include "lvm_groups.h"
#include "qlib_log.h"

int KESTLvmVgDeactivate(const char *szVgPath)
{
    return kest::storage::VgChange("-an", szVgPath, QLIB_SOURCE_FILE, __LINE__);
}
