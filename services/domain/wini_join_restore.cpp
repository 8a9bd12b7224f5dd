#include <cstdio>
#include <string>
#include <unistd.h>

#include "file_sync.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "wini.h"

namespace {

// Moves the backup back over the file, or removes the file when there is
// no backup.
void PutBack(const std::string &path)
{
    std::string backup = path + ".bak";
    if (QLIBCFileExist(backup.c_str())) {
        rename(backup.c_str(), path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// Until its folder is synced, a power cut may bring back what the failed
// join wrote after the caller went on as if the old files were in place.
void SyncFolder(const char *folder)
{
    if (!kest::core::SyncFile(folder)) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to sync %s [%m]", folder);
    }
}

}  // namespace

void WINIJoinRestore(void)
{
    QLIB_LOG_FUNC(LOG_ERR, "%s(%d), Restore");
    if (QLIBCFileExist("/usr/kest/etc/smb.conf.bak")) {
        rename("/usr/kest/etc/smb.conf.bak", "/usr/kest/etc/smb.conf");
    }
    for (const char *path : {"/usr/kest/etc/private/workgroup", "/usr/kest/etc/private/domain_user",
                             "/usr/kest/etc/private/domain_group"}) {
        PutBack(path);
    }
    SyncFolder("/usr/kest/etc");
    SyncFolder("/usr/kest/etc/private");
}
