/*
 * Opens /proc/meminfo and lets MemInfoRead fill the caller's structure. A result of 0 means the
 * file opened, not that each key was found.
 */
#include <cstdio>

#include "kest_system.h"
#include "mem_info_read.h"
#include "owned_ptr.h"
#include "qlib_err.h"
#include "qlib_log.h"

// Four 32-bit figures take 4 * 4 = 16 bytes.
static_assert(sizeof(KEST_MEM_INFO) == 16, "KEST_MEM_INFO layout");

int KESTSystemMemInfoGet(KEST_MEM_INFO *pInfo)
{
    if (pInfo == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::base::UniqueFile meminfo(fopen("/proc/meminfo", "re"));
    if (!meminfo) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to read meminfo");
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    kest::disks::MemInfoRead(meminfo.get(), pInfo);
    return 0;
}
