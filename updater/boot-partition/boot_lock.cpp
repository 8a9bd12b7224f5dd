#include <cerrno>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <utility>

#include "boot_state.h"
#include "file_trust.h"
#include "kest_system.h"
#include "qlib_log.h"
#include "root_semaphore.h"

using namespace updt::boot;

namespace {

// Takes the semaphore, waiting a bounded time for another holder; the kernel
// gives it back should we die.
bool Wait()
{
    int id = -1;
    if (!KESTBootSemGet(&id)) {
        QLIBCLog(LOG_ERR, "KESTBootSemGet fail\n");
        return false;
    }
    kest::core::WaitBound bound(KEST_BOOT_SEM_WAIT_SECONDS);
    kest::core::SemTake taken = kest::core::TakeRootSemaphore(id, bound);
    if (taken == kest::core::SemTake::kTaken) {
        gHold.semaphore = true;
        return true;
    }
    int error = errno;
    if (taken == kest::core::SemTake::kTimedOut) {
        QLIB_LOG(LOG_ERR, "%s(%d): the semaphore of %s was not given back within %d s",
                 KEST_BOOT_DEVICE, KEST_BOOT_SEM_WAIT_SECONDS);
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
    } else if (KESTIsUSBBoot()) {
        RaiseInstallFlag();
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
    KESTBootRelease();
    return -1;
}
