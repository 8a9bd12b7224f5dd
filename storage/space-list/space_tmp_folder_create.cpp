#include "file_trust.h"
#include "kest_space.h"
#include "qlib_log.h"
#include "shared_names.h"
#include "unique_fd.h"

int KESTSpaceTmpFolderCreate(void)
{
    // Root's own folder of mode 0755 whatever the umask: anything else at the
    // name (another user's folder, a link, a file) is exchanged out of the way
    // for a fresh one, never used.
    kest::base::UniqueFd folder(kest::core::OpenSharedFolder(SPACE_TMP_FOLDER, 0755));
    if (!folder.Valid()) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir : " SPACE_TMP_FOLDER " , errno=%m");
        return -1;
    }
    return 0;
}
