/*
 * Answers which mounted volume holds a path by parsing the path and checking the result against
 * the kernel's mount table. Share code calls through the mutable table volumesCalls; kDefaults
 * stays constant so that a replaced entry can be put back. The space lookup goes straight to
 * KESTSpaceInfoEnum.
 */
#include "volumes_seam.h"

#include <cstring>
#include <mntent.h>
#include <string>
#include <sys/statvfs.h>

#include "kest_space_list.h"
#include "kest_volume.h"
#include "qlib_err.h"

namespace kest::shares {

namespace {

bool MountedAt(const std::string &path)
{
    FILE *table = setmntent("/proc/self/mounts", "r");
    if (table == nullptr) {
        return false;
    }
    bool found = false;
    while (struct mntent *entry = getmntent(table)) {
        if (path == entry->mnt_dir) {
            found = true;
        }
    }
    endmntent(table);
    return found;
}

int MountTableVolume(const char *szPath, ShareVolume *pVolume)
{
    KEST_VOLUME_PATH volume = {};
    if (szPath == nullptr || szPath[0] != '/' || pVolume == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (KESTVolumePathParse(szPath, &volume) != 0) {
        QLIB_ERR_SET(QLIB_ERR_NO_SUCH_ENTRY);
        return -1;
    }
    // An external partition's share folder, else the whole disk's mount.
    std::string mount = volume.szBasePath;
    if (!MountedAt(mount)) {
        // Falls back to the first path component: /disk1/part2 has its second slash at index 6 and
        // gives /disk1, while /disk1 has none and ends as not found.
        size_t second = mount.find('/', 1);
        mount = second != std::string::npos ? mount.substr(0, second) : std::string();
        if (mount.empty() || !MountedAt(mount)) {
            QLIB_ERR_SET(QLIB_ERR_NO_SUCH_ENTRY);
            return -1;
        }
    }
    struct statvfs st;
    pVolume->type = volume.type;
    pVolume->mounted = 1;
    // A failing statvfs reports the volume as mounted but not writable.
    pVolume->writable = statvfs(mount.c_str(), &st) == 0 && !(st.f_flag & ST_RDONLY) ? 1 : 0;
    return 0;
}

const VolumesCalls kDefaults = {MountTableVolume, KESTSpaceInfoEnum};

}  // namespace

VolumesCalls volumesCalls = kDefaults;

const VolumesCalls &VolumesCallsDefault()
{
    return kDefaults;
}

}  // namespace kest::shares
