/*
 * Gives the bytes open to unprivileged users, without the blocks reserved for root; 0 also stands
 * for failure.
 */
#include <sys/statfs.h>

#include "kest_fs.h"
#include "qlib_log.h"

uint64_t KESTGetFSAvailSize(const char *szPath)
{
    if (szPath == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d)bad parameter");
        return 0;
    }
    struct statfs st;
    if (statfs(szPath, &st) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(st.f_bsize) * static_cast<uint64_t>(st.f_bavail);
}
