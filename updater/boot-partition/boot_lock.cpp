#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <utility>

#include "boot_state.h"
#include "core_clock.h"
#include "file_trust.h"
#include "kest_system.h"
#include "mount_table.h"
#include "qlib_log.h"
#include "root_semaphore.h"
#include "updt_message.h"

using namespace updt::boot;

namespace {

// The set at the key went (removed, or laid anew by someone else) while it
// was waited for: the key's set is got again, a few times at most.
constexpr int kGetRounds = 5;

bool SetWent(int error)
{
    return error == EIDRM || error == EINVAL || error == EPERM;
}

// Says who holds the partition while the take waits for it.
void LogHolder(int id, unsigned minutes)
{
    pid_t pid = 0;
    time_t since = 0;
    if (kest::core::SemaphoreHolder(id, &pid, &since)) {
        QLIB_LOG(LOG_WARNING,
                 "%s(%d): %s is held by process %d, which took it %lld s ago: waited %u min",
                 KEST_BOOT_DEVICE, static_cast<int>(pid),
                 static_cast<long long>(kest::core::Now() - since), minutes);
    } else {
        QLIB_LOG(LOG_WARNING, "%s(%d): %s is still held: waited %u min", KEST_BOOT_DEVICE, minutes);
    }
}

// Takes the semaphore, waiting as long as another holder lives (one that
// dies gives it back through the kernel's undo) and saying once a minute who
// holds it. Only root's processes can hold root's set: a bound would keep
// nobody out, and the partition is never written under another holder.
bool Wait()
{
    int id = -1;
    int error = 0;
    for (int round = 0; round < kGetRounds; ++round) {
        if (!KESTBootSemGet(&id)) {
            QLIBCLog(LOG_ERR, "KESTBootSemGet fail\n");
            return false;
        }
        for (unsigned minutes = 1;; ++minutes) {
            kest::core::WaitBound bound(KEST_BOOT_SEM_LOG_SECONDS);
            kest::core::SemTake taken = kest::core::TakeRootSemaphore(id, bound);
            if (taken == kest::core::SemTake::kTaken) {
                gHold.semaphore = true;
                return true;
            }
            if (taken == kest::core::SemTake::kFailed) {
                break;
            }
            LogHolder(id, minutes);
        }
        error = errno;
        if (!SetWent(error)) {
            break;
        }
    }
    QLIBCLog(LOG_ERR, "semop fail semid %d errno %d\n", id, error);
    return false;
}

// Tells the kernel the partition is mounted for an install. Without the
// switch the semaphore is no use to the others: it goes back at once.
void RaiseInstallFlag()
{
    switch (WriteInstallFlag('1')) {
    case FlagWrite::Written:
        gHold.installFlag = true;
        return;
    case FlagWrite::OpenFailed:
        QLIB_LOG(LOG_ERR, "%s(%d): failed to open %s", KEST_BOOT_INSTALL_FLAG);
        break;
    case FlagWrite::ShortWrite:
        QLIB_LOG(LOG_ERR, "%s(%d): failed to inc refcnt on %s", KEST_BOOT_INSTALL_FLAG);
        break;
    }
    KESTBootSemSignal();
}

// The folder itself, wherever its name may have gone: the kernel mounts on
// and unmounts from what the descriptor holds.
std::string ThroughDescriptor(int folderFd)
{
    return "/proc/self/fd/" + std::to_string(folderFd);
}

int Mount(const char *szDevice, const char *szType, int folderFd)
{
    return gKestBootOps.mount(szDevice, ThroughDescriptor(folderFd).c_str(), szType, MS_SILENT,
                              nullptr);
}

// Only what this process mounted comes down. Should the partition be busy,
// it is detached all the same: it must not stay mounted once the others may
// take it.
void Unmount()
{
    if (!gHold.mountFolder.Valid()) {
        return;
    }
    std::string target = ThroughDescriptor(gHold.mountFolder.Get());
    if (gKestBootOps.umount(target.c_str()) != 0 && errno != EINVAL &&
        umount2(target.c_str(), MNT_DETACH) != 0 && errno != EINVAL) {
        int err = errno;
        QLIB_LOG(LOG_ERR, "%s(%d): failed to unmount %s (errno:%d)", KEST_BOOT_MOUNT_POINT, err);
    }
    gHold.mountFolder.Reset();
}

// Whether a mount table's source is the device: by its name, or as the same
// block device under another.
bool IsTheDevice(const char *source, const char *device)
{
    struct stat mounted, wanted;
    return strcmp(source, device) == 0 ||
           (stat(source, &mounted) == 0 && stat(device, &wanted) == 0 && S_ISBLK(mounted.st_mode) &&
            S_ISBLK(wanted.st_mode) && mounted.st_rdev == wanted.st_rdev);
}

// Whether the top mount at the mount point is the device: what a run killed
// while it held the partition leaves.
bool LeftMounted(const char *device)
{
    kest::disks::MountTable table;
    bool top = false;
    while (const mntent *entry = table.Next()) {
        if (strcmp(entry->mnt_dir, KEST_BOOT_MOUNT_POINT) == 0) {
            top = IsTheDevice(entry->mnt_fsname, device);
        }
    }
    return top;
}

// Under the semaphore nobody else has the partition mounted: a mount left by
// a killed run would make every later mount fail busy, so it comes down
// (detached should it still be busy). Never through a link at the name.
void UnmountLeftOver(const char *device)
{
    for (int round = 0; round < kGetRounds && LeftMounted(device); ++round) {
        if (umount2(KEST_BOOT_MOUNT_POINT, UMOUNT_NOFOLLOW) != 0 &&
            umount2(KEST_BOOT_MOUNT_POINT, UMOUNT_NOFOLLOW | MNT_DETACH) != 0) {
            int err = errno;
            QLIB_LOG(LOG_ERR, "%s(%d): failed to unmount %s left mounted at %s (errno:%d)", device,
                     KEST_BOOT_MOUNT_POINT, err);
            return;
        }
        QLIB_LOG(LOG_WARNING,
                 "%s(%d): %s was still mounted at %s, left by a run that was stopped: unmounted",
                 device, KEST_BOOT_MOUNT_POINT);
    }
}

// Whether the name leads into the file system mounted in the folder: the
// install and the verification reach the partition's files by that name.
bool ShownAtTheName()
{
    struct stat folder, named;
    return fstat(gHold.mountFolder.Get(), &folder) == 0 &&
           lstat(KEST_BOOT_MOUNT_POINT, &named) == 0 && S_ISDIR(named.st_mode) &&
           named.st_dev != folder.st_dev;
}

}  // namespace

int KESTBootLock(const char *szDevice, int mode)
{
    if (mode == 0) {
        Unmount();
        KESTBootRelease();
        return 0;
    }
    const char *device = szDevice != nullptr ? szDevice : KEST_BOOT_DEVICE;
    // Without the semaphore the partition is still mounted: the install
    // must go on.
    if (!Wait()) {
        QLIBCLog(LOG_ERR, "Wait fail");
    } else {
        UnmountLeftOver(device);
        if (KESTIsUSBBoot()) {
            RaiseInstallFlag();
        }
    }
    // The mount point is root's own folder that nobody else may enter:
    // anything else at the name (a user's folder, a link, a folder others
    // may write) is exchanged out for a fresh one, and the mount goes
    // through the folder's descriptor, so that the partition lands in it
    // whatever is done to the name.
    kest::base::UniqueFd folder(kest::core::OpenSharedFolder(KEST_BOOT_MOUNT_POINT, 0700));
    if (!folder.Valid()) {
        QLIB_LOG(LOG_ERR, "%s(%d): failed to mkdir.");
        KESTBootRelease();
        return -1;
    }
    if (Mount(device, "ext2", folder.Get()) == 0 ||
        (errno != EBUSY && Mount(device, "vfat", folder.Get()) == 0)) {
        gHold.mountFolder = std::move(folder);
        if (ShownAtTheName()) {
            return 0;
        }
        // Only where /tmp lets others move root's entries: the images must
        // not go to whatever now stands at the name.
        QLIB_LOG(LOG_ERR, "%s(%d): %s is no longer the folder the boot device is mounted in",
                 KEST_BOOT_MOUNT_POINT);
        Unmount();
        KESTBootRelease();
        return -1;
    }
    int err = errno;
    QLIB_LOG(LOG_ERR, "%s(%d): failed to mount boot device %s %s (errno:%d)", device,
             KEST_BOOT_MOUNT_POINT, err);
    UPDTSetMessage(err == EBUSY ? UPDT_MESSAGE_BOOT_BUSY : UPDT_MESSAGE_BOOT_MOUNT);
    KESTBootRelease();
    return -1;
}
