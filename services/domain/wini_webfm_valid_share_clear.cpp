#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "file_trust.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "shared_names.h"
#include "unique_fd.h"
#include "wini.h"

int WINIWebfmValidShareClear(void)
{
    // The web file manager's folder, whoever made it: never reached through
    // a link, and its entries removed relative to it, links as links.
    kest::base::UniqueFd folder(kest::core::OpenPeerFolder(KEST_WEBFM_FOLDER));
    DIR *dir = folder.Valid() ? fdopendir(folder.Get()) : nullptr;
    if (dir == nullptr) {
        if (errno != ENOENT) {
            QLIB_LOG(LOG_ERR, "%s:%d [%s] is no folder to clear, errno=%m", KEST_WEBFM_FOLDER);
        }
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    folder.Release();
    for (dirent *entry; (entry = readdir(dir)) != nullptr;) {
        if (strstr(entry->d_name, "webfm.domain.validshare") != nullptr) {
            // A cache file that is gone already is what we want.
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
    }
    closedir(dir);
    return 0;
}
