#include <cstdio>
#include <string>
#include <unistd.h>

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
}
