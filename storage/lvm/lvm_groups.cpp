/*
 * Checks group paths by their spelling alone, runs vgchange, and builds the "<group>/<volume>"
 * names that lvextend and lvremove are given. Nothing here looks at whether the group or the
 * volume exists.
 */
#include "lvm_groups.h"

#include <cstring>
#include <string>
#include <vector>

#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

namespace kest::storage {

bool IsGroupPath(const char *path)
{
    static const char kPrefix[] = "/dev/vg";
    if (path == nullptr || strncmp(path, kPrefix, strlen(kPrefix)) != 0) {
        return false;
    }
    const char *digits = path + strlen(kPrefix);
    size_t count = strspn(digits, "0123456789");
    // One to nine digits, so the number fits an int: "/dev/vg0" and "/dev/vg12" pass, "/dev/vg",
    // "/dev/vg01" and "/dev/vg1/volume_1" do not.
    return count > 0 && count < 10 && digits[count] == '\0' && (digits[0] != '0' || count == 1);
}

int VgChange(const char *change, const char *vgPath, const char *file, int line)
{
    // No group is no word, not an empty one.
    std::vector<std::string> argv = {"/sbin/vgchange", change};
    if (vgPath != nullptr && vgPath[0] != '\0') {
        argv.push_back(vgPath);
    }
    return RunOrLog(argv, "%s:%d Failed to do '%s'", file, line) ? 0 : -1;
}

bool VolumeOfGroup(const char *vgPath, const char *lvName, std::string &path, core::CheckSite site)
{
    if (vgPath == nullptr || lvName == nullptr) {
        QLIBCLog(LOG_ERR, "%s:%d Bad parameters", site.file, site.line);
        QLIBCErrSet(QLIB_ERR_BAD_PARAMETER, site.file, site.line);
        return false;
    }
    // A name with a slash must stop here, before the join makes it part of a longer path.
    if (!core::CheckPathComponent(lvName, core::kPathComponentMax, QLIB_ERR_BAD_PARAMETER, site)) {
        return false;
    }
    path = base::PathJoin(vgPath, lvName);
    return true;
}

}  // namespace kest::storage
