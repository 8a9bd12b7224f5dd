/*
 * Tells whether the volume that would hold a share's file index has room for it: 1 for enough, 0
 * for too little, -1 on failure. The index's path is worked out first, and its volume's base path
 * is what statfs measures.
 */
#include <cstdint>
#include <sys/statfs.h>

#include "kest_ea.h"
#include "kest_share_index.h"
#include "kest_volume.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_findex_paths.h"

namespace {

constexpr uint64_t kIndexRoom = 10485760;

}  // namespace

int KESTFIndexIsSpaceEnough(const char *szSharePath)
{
    QLIB_ARG_CHECK(((void *)0) != szSharePath, 0, -1);
    char dbPath[KEST_EA_PATH_MAX];
    if (EAPath(KEST_EA_TYPE_DIR, szSharePath, kest::shares::share::kFIndexDb, dbPath,
               sizeof dbPath) != 0) {
        return -1;
    }
    KEST_VOLUME_PATH volume = {};
    if (KESTVolumePathParse(dbPath, &volume) != 0) {
        QLIB_ERR_SET(QLIB_ERR_VOLUME_INFO);
        return -1;
    }
    struct statfs st;
    if (statfs(volume.szBasePath, &st) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d statfs(%s) fail %m", volume.szBasePath);
        QLIB_ERR_SET(QLIB_ERR_STAT_FAILED);
        return -1;
    }
    // Widened before multiplying, so the product is 64-bit. 2560 free blocks of 4096 bytes just
    // reach the limit and give 1; 2559 give 0.
    uint64_t available = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_bsize);
    return available >= kIndexRoom ? 1 : 0;
}
