/*
 * Activates a volume group by passing `-ay` and its path to VgChange.
 */
#include "kest_lvm.h"
#include "lvm_groups.h"
#include "qlib_log.h"

int KESTLvmVgActivate(const char *szVgPath)
{
    return kest::storage::VgChange("-ay", szVgPath, QLIB_SOURCE_FILE, __LINE__);
}
