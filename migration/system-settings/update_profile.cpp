#include <string>
#include <sys/stat.h>

#include "file_io.h"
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

// The model's profile in place of the system's, replaced whole: a cut
// leaves the old one, never a shell profile cut short. Its owner and mode
// stay, as a copy onto it keeps them.
bool ResetProfile(const char *from, const char *to)
{
    std::string profile;
    if (!kest::core::ReadWholeFile(from, &profile)) {
        return false;
    }
    struct stat st;
    kest::core::ReplaceOptions options;
    if (stat(to, &st) == 0 || stat(from, &st) == 0) {
        options.like = &st;
    }
    return kest::core::ReplaceFile(to, profile, options) == kest::core::ReplaceStep::kDone;
}

}  // namespace

int UpdateProfile(void)
{
    Remove("/etc/ld.so.preload");
    if (!ResetProfile("/etc.defaults/profile", "/etc/profile")) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to cp [%s] to [%s]", "/etc.defaults/profile",
                      "/etc/profile");
    }
    Remove("/var/services/homes/admin/.profile");
    return 0;
}
