/*
 * Tells whether the volume holding a path can be written, from the writable field of its mount
 * record, which is looked up by the parsed base path. Failures return 0 too, just as a read-only
 * volume does.
 */
#include "kest_volume.h"
#include "kest_volume_list.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTVolumeIsWritable(const char *szPath)
{
    if (szPath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    KEST_VOLUME_PATH volume;
    if (KESTVolumePathParse(szPath, &volume) != 0) {
        QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
        QLIB_LOG(LOG_ERR, "%s:%d Fail to parse volume path from [%s]", szPath);
        return 0;
    }
    KESTVOLINFOLIST node;
    if (KESTMountVolInfoGet(volume.szBasePath, &node) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to get mount volume info of path [%s]. " QLIB_ERR_FMT, szPath,
                 QLIB_ERR_ARGS);
        return 0;
    }
    return node.writable;
}
