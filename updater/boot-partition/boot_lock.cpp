#include <cerrno>
#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/stat.h>

#include "boot_state.h"
#include "kest_system.h"
#include "qlib_log.h"

using namespace updt::boot;

namespace {

// Blocks until the semaphore is ours; the kernel gives it back should we die.
bool Wait()
{
    int id = -1;
    if (!KESTBootSemGet(&id)) {
        QLIBCLog(LOG_ERR, "KESTBootSemGet fail\n");
        return false;
    }
    struct sembuf take = {0, -1, SEM_UNDO};
    while (semop(id, &take, 1) != 0) {
        if (errno != EINTR) {
            QLIBCLog(LOG_ERR, "semop fail semid %d errno %d\n", id, errno);
            return false;
        }
    }
    gHold.semaphore = true;
    return true;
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

int Mount(const char *szDevice, const char *szType)
{
    return gKestBootOps.mount(szDevice, KEST_BOOT_MOUNT_POINT, szType, MS_SILENT, nullptr);
}

}  // namespace

int KESTBootLock(const char *szDevice, int mode)
{
    if (mode == 0) {
        gKestBootOps.umount(KEST_BOOT_MOUNT_POINT);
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
    // mount follows a link: one left in place of the mount point in /tmp
    // would have the partition mounted over wherever it points.
    struct stat st;
    if ((mkdir(KEST_BOOT_MOUNT_POINT, 0777) != 0 && errno != EEXIST) ||
        lstat(KEST_BOOT_MOUNT_POINT, &st) != 0 || !S_ISDIR(st.st_mode)) {
        QLIB_LOG(LOG_ERR, "%s(%d): failed to mkdir.");
        KESTBootRelease();
        return -1;
    }
    if (Mount(device, "ext2") == 0) {
        return 0;
    }
    if (errno != EBUSY && Mount(device, "vfat") == 0) {
        return 0;
    }
    int err = errno;
    QLIB_LOG(LOG_ERR, "%s(%d): failed to mount boot device %s %s (errno:%d)", device,
             KEST_BOOT_MOUNT_POINT, err);
    KESTBootRelease();
    return -1;
}
