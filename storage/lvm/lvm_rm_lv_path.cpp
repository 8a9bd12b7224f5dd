/*
 * Takes down everything stacked on a device, from the top: the mounts of the volume's snapshots,
 * the snapshots, the volume, its group and last the physical volume. KESTLvmGetLvPath tells which
 * volume lies on the device. Most steps only log a failure, so a result of 0 does not prove that
 * everything is gone.
 */
#include <cstdio>
#include <cstring>
#include <mntent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "kest_lvm.h"
#include "core_clock.h"
#include "lvm_groups.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

namespace {

// Runs one step; a failure is only logged, the removal goes on.
void Step(const std::vector<std::string> &argv)
{
    int status = kest::storage::RunCommand(argv);
    if (status > 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to %s",
                 kest::core::CommandText(argv, kest::storage::kToDevNull).c_str());
    }
}

// Holds copies of its strings, as getmntent_r reuses its buffer for the next entry.
struct Mount {
    std::string device;
    std::string point;
};

// The mounts of the volume's snapshots: devices "<volume path>s...".
bool SnapshotMounts(const std::string &lvPath, std::vector<Mount> &mounts)
{
    FILE *table = setmntent("/proc/mounts", "re");
    if (table == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s", "/proc/mounts");
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return false;
    }
    // For the volume "/dev/vg1/volume_1" this matches devices whose names begin with
    // "/dev/vg1/volume_1s". The volume's own mount does not match.
    std::string prefix = lvPath + "s";
    struct mntent entry {};
    char buffer[4096];
    while (getmntent_r(table, &entry, buffer, sizeof buffer) != nullptr) {
        if (strcmp(entry.mnt_type, "aufs") != 0 &&
            strncmp(entry.mnt_fsname, prefix.c_str(), prefix.size()) == 0) {
            mounts.push_back({entry.mnt_fsname, entry.mnt_dir});
        }
    }
    endmntent(table);
    return true;
}

}  // namespace

int KESTLvmRmLvPath(const char *szDevice)
{
    if (szDevice == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char lvPath[256];
    if (KESTLvmGetLvPath(szDevice, lvPath, sizeof lvPath) != 0) {
        // A device without a volume path has nothing to take down here, so a failed lookup ends as
        // success and no command that removes anything is run.
        return 0;
    }
    std::vector<Mount> mounts;
    // The mount table is read to its end and closed before the first umount changes it.
    if (!SnapshotMounts(lvPath, mounts)) {
        return -1;
    }
    for (const Mount &mount : mounts) {
        Step({"/bin/umount", "-f", "-k", mount.point});
        kest::core::PauseSeconds(1);
        // rmdir takes only an empty folder that is no longer a mount point, so after a failed
        // umount the snapshot's files are not touched.
        if (rmdir(mount.point.c_str()) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to rmdir(%s)", mount.point.c_str());
        }
        Step({"/sbin/lvremove", "-f", mount.device});
    }
    // The snapshots went first, since they depend on this volume as their origin.
    Step({"/sbin/lvremove", "-f", lvPath});
    if (strchr(lvPath, '/') == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d szLVPath=[%s]", lvPath);
        QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
        return -1;
    }
    // The volume's folder is its group; only a group's own path is handed to
    // vgremove.
    const std::string group = kest::base::PathFolder(lvPath);
    if (kest::storage::IsGroupPath(group.c_str())) {
        Step({"/sbin/vgremove", "-f", group});
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d szLVPath=[%s]", group.c_str());
    }
    // A single -f does not get pvremove past a device that is still in a group, so this has to
    // follow vgremove.
    Step({"/sbin/pvremove", "-f", szDevice});
    return 0;
}
