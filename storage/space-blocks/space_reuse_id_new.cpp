/*
 * Hands out one unused reuse id by asking KESTSpacePathUnusedGet for a single entry and copying it
 * to the caller's buffer.
 */
#include <cstdio>

#include "kest_space_block.h"
#include "kest_space_pool.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpaceReuseIdNew(char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        return -1;
    }
    PQLIBSZLIST ids = QLIBCSzListAlloc(128);
    if (ids == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate list, errno=%X", QLIBCErrGet());
        return -1;
    }
    int result = -1;
    if (KESTSpacePathUnusedGet(SPACE_UNUSED_REUSE, 1, &ids) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to find RAID path");
    } else if (QLIBCSzListCount(ids) < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to get unused ID from list");
    } else {
        // Copied before the list that owns the text is freed, and cut to cbBuf - 1 characters.
        snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", QLIBCSzListItem(ids, 0));
        result = 0;
    }
    QLIBCSzListFree(ids);
    return result;
}
