/*
 * Maps the name of a logical volume in a pool to the space it carries: a path or reference in
 * szOut and a type in *pType. Volume names are translated directly, iSCSI names are looked up in
 * the pool's metadata, and "lv" takes its answer from the block passed in.
 */
#include <cstdio>
#include <cstring>

#include "text_lines.h"
#include "kest_space_pool.h"
#include "qlib_log.h"

int KESTSpacePoolLvNameParse(const KEST_POOL_LV_REQUEST *pRequest, char *szOut, int outSize,
                             int *pType)
{
    if (pRequest == nullptr || pRequest->pLvInfo == nullptr || pRequest->szVgPath == nullptr ||
        szOut == nullptr || pType == nullptr || outSize < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return -1;
    }
    const char *name = pRequest->pLvInfo->szName;
    const size_t size = static_cast<size_t>(outSize);
    if (strcmp(name, "lv") == 0) {
        if (pRequest->pBlock == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
            return -1;
        }
        *pType = static_cast<int>(pRequest->pBlock->spaceType);
        snprintf(szOut, size, "%s", pRequest->pBlock->szReference);
    } else if (kest::core::StartsWith(name, "volume_")) {
        *pType = SPACE_TYPE_VOLUME;
        // "volume_3" becomes "/volume3".
        snprintf(szOut, size, "/volume%s", name + strlen("volume_"));
    } else if (kest::core::StartsWith(name, "iscsi_")) {
        // The volume name is the key and the value stored under it becomes the output.
        KEST_POOL_META_QUERY query = {name, nullptr};
        if (KESTSpacePoolMetaGet(pRequest->szVgPath, &query, szOut, outSize) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to get pool meta from '%s', key: '%s'",
                     pRequest->szVgPath, name);
            return -1;
        }
        *pType = SPACE_TYPE_ISCSI;
    } else if (strcmp(name, KEST_POOL_META_LV_NAME) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Unknown lv name '%s'", name);
        return -1;
    }
    return 0;
}
