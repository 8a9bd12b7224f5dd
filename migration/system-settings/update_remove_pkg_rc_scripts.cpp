#include <cerrno>
#include <cstring>
#include <glob.h>
#include <string>
#include <unistd.h>

#include "migration_log.h"
#include "migration_steps.h"
#include "path_parts.h"

namespace {

constexpr const char *kPattern = "/usr/local/etc/rc.d/*.sh";
constexpr const char *kPackages = "/var/packages";

// A missing rc directory holds no script; any other unreadable folder stops
// the expansion.
int StopOnReadError(const char *, int error)
{
    return error == ENOENT ? 0 : 1;
}

}  // namespace

int UpdateRemovePkgRcScripts(void)
{
    glob_t scripts = {};
    int found = glob(kPattern, 0, StopOnReadError, &scripts);
    if (found == GLOB_NOMATCH) {
        globfree(&scripts);
        return 0;
    }
    if (found != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to list the start scripts %s", kPattern);
        globfree(&scripts);
        return -1;
    }
    for (size_t i = 0; i < scripts.gl_pathc; ++i) {
        const char *path = scripts.gl_pathv[i];
        // "*" matches no name that begins with ".", so the package name is
        // never "", "." or "..", which would name the packages folder itself
        // or its parent.
        std::string name = kest::base::PathName(path);
        name.resize(name.size() - 3);  // ".sh"
        const std::string package = kest::base::PathJoin(kPackages, name);
        if (access(package.c_str(), F_OK) == 0) {
            unlink(path);
        }
    }
    globfree(&scripts);
    return 0;
}
