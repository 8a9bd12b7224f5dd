#include "share_enc_folders.h"

#include <sys/stat.h>

#include "file-copy/file_tool.h"
#include "kest_share_enc.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share-changes/share_set_steps.h"

namespace kest::shares::enc {

int FolderReady(const char *path)
{
    int state = KESTShareCheckFolderState(path);
    if (state < 0) {
        return -1;
    }
    if (state == 0) {
        FileToolRun(kRm, {"-f", path});
        if (mkdir(path, 0700) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir(%s)", path);
            QLIB_ERR_SET(QLIB_ERR_MKDIR_FAILED);
            return -1;
        }
        chmod(path, 0777);
    }
    return 0;
}

bool HasEntries(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) && ShareFolderOccupied(path);
}

}  // namespace kest::shares::enc
