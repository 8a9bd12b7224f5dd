/*
 * Clears away what a group may leave under /dev: its mapper devices first, then its own folder.
 * KESTLvmRemove calls this last, after the group and its physical volumes. Nothing is reported to
 * the caller; failures of the folder's removal are logged.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "kest_lvm.h"
#include "lvm_groups.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

namespace {

constexpr const char *kMapperDir = "/dev/mapper";

// The mapper devices of the group: names that begin with "vg<N>-".
std::vector<std::string> MapperDevicesOf(int vgNum)
{
    std::vector<std::string> names;
    DIR *dir = opendir(kMapperDir);
    if (dir == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to opendir %s, errno=%m", kMapperDir);
        return names;
    }
    // The closing "-" keeps groups apart: "vg1-" matches "vg1-volume_1" but not "vg10-volume_1".
    std::string prefix = "vg" + std::to_string(vgNum) + "-";
    while (const dirent *entry = readdir(dir)) {
        if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
            names.push_back(entry->d_name);
        }
    }
    closedir(dir);
    return names;
}

}  // namespace

void KESTLvmRemoveDev(const char *szVgPath)
{
    // This test comes before the parse because it is stricter: KESTLvmPathParse also takes a
    // volume's path, and reads "/dev/vg01" as group 1. It also limits what the rm -rf below can be
    // given.
    if (!kest::storage::IsGroupPath(szVgPath)) {
        return;
    }
    LVM_PATH_INFO path{};
    if (KESTLvmPathParse(szVgPath, &path) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to parse '%s'", szVgPath);
        return;
    }
    // The names are gathered before the first removal, so the folder does not change while it is
    // being read.
    for (const std::string &name : MapperDevicesOf(path.vgNum)) {
        kest::storage::RunCommand({"/sbin/dmsetup", "remove", name});
        kest::storage::RunCommand({"/bin/rm", "-f", std::string(kMapperDir) + "/" + name});
    }
    if (kest::storage::RunCommand({"/bin/rm", "-rf", szVgPath}) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rm -rf '%s'", szVgPath);
    }
}
