#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "file-copy/file_tool.h"
#include "file_sync.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "qlib_err.h"
#include "qlib_log.h"

int EACopyStreamFile(const char *szSrc, const char *szDst, const char *szStream, int blMove)
{
    using namespace kest::shares;
    if (szSrc == nullptr || szDst == nullptr || szStream == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char from[KEST_EA_PATH_MAX];
    char to[KEST_EA_PATH_MAX];
    char eaDir[KEST_EA_PATH_MAX];
    if (EAPath(KEST_EA_TYPE_STREAM, szSrc, szStream, from, sizeof from) != 0 ||
        EAPath(KEST_EA_TYPE_STREAM, szDst, szStream, to, sizeof to) != 0) {
        return -1;
    }
    // Without a stream there is nothing to copy, and no folder to make.
    struct stat st;
    if (lstat(from, &st) != 0) {
        return 0;
    }
    if (EAPrepareDir(KEST_EA_TYPE_STREAM, szDst, eaDir, sizeof eaDir) != 0) {
        return -1;
    }
    int status = FileToolRun(kCp, {"-f", from, to});
    if (status != 0) {
        QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d " QLIB_ERR_FMT "Failed to cp -f %s %s. %m", QLIB_ERR_ARGS, from,
                 to);
        return -1;
    }
    // The moved stream goes only once its copy is on the destination's medium.
    if (blMove && (!kest::core::SyncFile(to) || !kest::core::SyncFolderOf(to))) {
        QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d " QLIB_ERR_FMT "Failed to sync %s; %s kept. %m", QLIB_ERR_ARGS, to,
                 from);
        return -1;
    }
    if (blMove && unlink(from) != 0 && errno != ENOENT) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    return 0;
}
