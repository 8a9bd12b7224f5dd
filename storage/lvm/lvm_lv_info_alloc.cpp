/*
 * Allocates one zeroed volume record, so its pNext starts null. The caller owns it; null means out
 * of memory.
 */
#include <cstdlib>

#include "kest_lvm.h"
#include "qlib_err.h"
#include "qlib_log.h"

LVM_LV_INFO *KESTLvmLvInfoAlloc(void)
{
    auto *info = static_cast<LVM_LV_INFO *>(calloc(1, sizeof(LVM_LV_INFO)));
    if (info == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to calloc, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
    }
    return info;
}
