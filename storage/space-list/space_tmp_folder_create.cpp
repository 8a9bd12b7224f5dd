#include <cerrno>
#include <sys/stat.h>

#include "kest_space.h"
#include "qlib_log.h"
#include "space_state_folder.h"

int KESTSpaceTmpFolderCreate(void)
{
    // The folder is made 0755 whatever the caller's umask, which then comes back.
    mode_t saved = umask(0);
    int rc = mkdir("/tmp/space", 0755);
    int error = errno;
    umask(saved);
    struct stat st;
    bool folder =
        rc == 0 || (error == EEXIST && lstat("/tmp/space", &st) == 0 && S_ISDIR(st.st_mode));
    if (rc == 0 || (folder && kest::storage::FolderSafeOrMissing("/tmp/space"))) {
        return 0;
    }
    errno = rc != 0 && error != EEXIST ? error : folder ? EPERM : ENOTDIR;
    QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir : /tmp/space , errno=%m");
    return -1;
}
