#include "file_replace.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_proc.h"

namespace {

void Remove(const char *path)
{
    if (QLIBCProcExec("/bin/rm", "-f", path, nullptr, nullptr) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to remove [%s]", path);
    }
}

}  // namespace

int UpdateProfile(void)
{
    Remove("/etc/ld.so.preload");
    // The model's profile in place of the system's, replaced whole: a cut
    // leaves the old one, never a shell profile cut short.
    if (kest::core::ReplaceWithCopy("/etc/profile", "/etc.defaults/profile") !=
        kest::core::ReplaceStep::kDone) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to cp [%s] to [%s]", "/etc.defaults/profile",
                      "/etc/profile");
    }
    Remove("/var/services/homes/admin/.profile");
    return 0;
}
