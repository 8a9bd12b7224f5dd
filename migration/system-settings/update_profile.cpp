#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "file_replace.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_proc.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace {

void Remove(const char *path)
{
    if (QLIBCProcExec("/bin/rm", "-f", path, nullptr, nullptr) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to remove [%s]", path);
    }
}

constexpr const char kAdminProfile[] = "/var/services/homes/admin/.profile";

// The admin's profile in the home folders. "/var/services" is open to
// everyone, so its "homes" is followed only as root's own link (with no
// second name that could be another of root's links), and the rest of the
// way, the admin's own folder among it, no link is followed at all.
void RemoveAdminProfile()
{
    kest::core::Folder services;
    struct stat st;
    if (!kest::core::OpenTreeFolder("/var/services", &services) ||
        !services.StatChild("homes", &st)) {
        if (errno != ENOENT && errno != ENOTDIR) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Fail to remove [%s]", kAdminProfile);
        }
        return;
    }
    std::string homes = "/var/services/homes";
    if (S_ISLNK(st.st_mode)) {
        std::string target;
        if (st.st_uid != 0 || st.st_nlink != 1 || !services.ReadLink("homes", &target) ||
            target.empty()) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Fail to remove [%s]: not the system's link",
                          kAdminProfile);
            return;
        }
        homes = target[0] == '/' ? target : "/var/services/" + target;
    }
    if (!kest::core::RemoveFileAt(homes + "/admin/.profile") && errno != ENOENT &&
        errno != ENOTDIR) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to remove [%s]", kAdminProfile);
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
    RemoveAdminProfile();
    return 0;
}
