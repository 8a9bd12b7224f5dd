// Taking and giving back the boot partition: a real loop-mounted partition,
// the real System V semaphore of the sandbox's IPC namespace and the install
// switch as a fixture file.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <syslog.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/appliance/planted_semaphores.h"
#include "support/updater/boot_partition.h"
#include "support/harness/leaping_clock.h"
#include "support/harness/syslog_capture.h"
#include "updt_boot.h"

using kest::test::BootPartition;
using kest::test::IsMountPoint;
using kest::test::ReadFile;
using kest::test::SemaphoreValue;
using kest::test::SetKernelSwitch;
using kest::test::SyslogLike;

namespace {

std::string InstallFlag()
{
    return ReadFile(KEST_BOOT_INSTALL_FLAG);
}

// What the mount hook does for a file-system type: the real call, a refusal
// with an errno, or (for "vfat") the real ext2 mount, as if the partition were
// a vfat one the kernel takes.
struct MountKnob {
    int ext2Errno = 0;
    int vfatErrno = 0;
    bool vfatAccepted = false;
    // Just before the mount, the folder at the mount point is moved away and
    // a user's folder laid in its place: what a user could do were /tmp not
    // sticky.
    bool swapFolder = false;
};
MountKnob knob;
std::vector<std::string> mountTypes;
constexpr const char *kMovedFolder = KEST_BOOT_MOUNT_POINT ".moved";

int KnobMount(const char *source, const char *target, const char *type, unsigned long flags,
              const void *data)
{
    mountTypes.push_back(type);
    std::string kind = type;
    int refuse = kind == "ext2" ? knob.ext2Errno : kind == "vfat" ? knob.vfatErrno : 0;
    if (refuse != 0) {
        errno = refuse;
        return -1;
    }
    if (kind == "vfat" && knob.vfatAccepted) {
        type = "ext2";
    }
    if (knob.swapFolder) {
        if (rename(KEST_BOOT_MOUNT_POINT, kMovedFolder) != 0 ||
            mkdir(KEST_BOOT_MOUNT_POINT, 0777) != 0 ||
            chown(KEST_BOOT_MOUNT_POINT, kest::test::kPlantingUser, kest::test::kPlantingUser) !=
                0) {
            return -1;
        }
    }
    return mount(source, target, type, flags, data);
}

class BootLock : public testing::Test {
protected:
    void SetUp() override
    {
        SetKernelSwitch("kest_dyn_module", "1");
        SetKernelSwitch("kest_install_flag", "0");
        saved_ = gKestBootOps;
        gKestBootOps.mount = KnobMount;
        knob = MountKnob();
        mountTypes.clear();
    }
    void TearDown() override { gKestBootOps = saved_; }

    BootPartition partition_;
    KEST_BOOT_OPS saved_;
};

}  // namespace

TEST_F(BootLock, TakeMountsRaisesTheSwitchAndHoldsTheSemaphore)
{
    ASSERT_EQ(KESTBootPartitionUnlock(), 0);
    EXPECT_TRUE(IsMountPoint(KEST_BOOT_MOUNT_POINT));
    EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 0);
    EXPECT_EQ(InstallFlag(), "1\n");
    EXPECT_EQ(mountTypes, std::vector<std::string>{"ext2"});

    EXPECT_EQ(KESTBootPartitionLock(), 0);
    EXPECT_FALSE(IsMountPoint(KEST_BOOT_MOUNT_POINT));
    EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 1);
    EXPECT_EQ(InstallFlag(), "0\n");
}

TEST_F(BootLock, OtherModelsLeaveTheSwitchAlone)
{
    SetKernelSwitch("kest_dyn_module", "0");
    SetKernelSwitch("kest_install_flag", "7");
    ASSERT_EQ(KESTBootPartitionUnlock(), 0);
    EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 0);
    EXPECT_EQ(KESTBootPartitionLock(), 0);
    EXPECT_EQ(InstallFlag(), "7\n");
    EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 1);
}

TEST_F(BootLock, MountFallsBackToVfatUnlessBusy)
{
    struct Case {
        const char *what;
        MountKnob knob;
        int rc;
        std::vector<std::string> types;
        const char *logged;  // the failure line after its prefix, or null
    };
    const Case cases[] = {
        {"vfat partition", {EINVAL, 0, true}, 0, {"ext2", "vfat"}, nullptr},
        {"neither type",
         {EINVAL, ENODEV, false},
         -1,
         {"ext2", "vfat"},
         "failed to mount boot device /dev/kestboot2 /tmp/bootmnt (errno:19)"},
        {"busy",
         {EBUSY, 0, true},
         -1,
         {"ext2"},
         "failed to mount boot device /dev/kestboot2 /tmp/bootmnt (errno:16)"},
    };
    for (const Case &c : cases) {
        knob = c.knob;
        mountTypes.clear();
        EXPECT_EQ(KESTBootPartitionUnlock(), c.rc) << c.what;
        EXPECT_EQ(mountTypes, c.types) << c.what;
        EXPECT_EQ(IsMountPoint(KEST_BOOT_MOUNT_POINT), c.rc == 0) << c.what;
        if (c.logged != nullptr) {
            EXPECT_TRUE(SyslogLike(LOG_ERR, std::string("boot_lock.cpp(%d): ") + c.logged))
                << c.what;
        }
        // A failed take has given everything back already.
        EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), c.rc == 0 ? 0 : 1) << c.what;
        EXPECT_EQ(InstallFlag(), c.rc == 0 ? "1\n" : "0\n") << c.what;
        KESTBootPartitionLock();
        EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 1) << c.what;
        EXPECT_EQ(InstallFlag(), "0\n") << c.what;
    }
}

TEST_F(BootLock, NoMountPointGivesEverythingBack)
{
    // A read-only /tmp: the mount point cannot be made.
    ASSERT_EQ(mount("tmpfs", "/tmp", "tmpfs", MS_RDONLY, "size=1M"), 0);
    EXPECT_EQ(KESTBootPartitionUnlock(), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "boot_lock.cpp(%d): failed to mkdir."));
    EXPECT_TRUE(mountTypes.empty());
    EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 1);
    EXPECT_EQ(InstallFlag(), "0\n");
    umount("/tmp");
}

TEST_F(BootLock, ALinkInPlaceOfTheMountPointIsPutAsideForRootsOwnFolder)
{
    kest::sandbox::MakeDirs("/tmp/elsewhere");
    ASSERT_EQ(symlink("/tmp/elsewhere", KEST_BOOT_MOUNT_POINT), 0);
    ASSERT_EQ(KESTBootPartitionUnlock(), 0);
    EXPECT_FALSE(IsMountPoint("/tmp/elsewhere"));
    EXPECT_TRUE(IsMountPoint(KEST_BOOT_MOUNT_POINT));
    struct stat st = {};
    ASSERT_EQ(lstat(KEST_BOOT_MOUNT_POINT, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "shared_install.cpp:%d [" KEST_BOOT_MOUNT_POINT
                                    "] is not root's own file (owner 0, mode 0777): put aside as "
                                    "[" KEST_BOOT_MOUNT_POINT ".%s]"));
    EXPECT_EQ(KESTBootPartitionLock(), 0);
    EXPECT_FALSE(IsMountPoint(KEST_BOOT_MOUNT_POINT));
    // Root's folder stays, of root's alone.
    ASSERT_EQ(lstat(KEST_BOOT_MOUNT_POINT, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 07777) == 0700);
    EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 1);
}

TEST_F(BootLock, AFolderSwappedBeforeTheMountIsNeverLeftMounted)
{
    knob.swapFolder = true;
    EXPECT_EQ(KESTBootPartitionUnlock(), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "boot_lock.cpp(%d): " KEST_BOOT_MOUNT_POINT
                                    " is no longer the folder the boot device is mounted in"));
    // The mount went to root's folder where it went, and came down again.
    EXPECT_FALSE(IsMountPoint(kMovedFolder));
    EXPECT_FALSE(IsMountPoint(KEST_BOOT_MOUNT_POINT));
    EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 1);
    EXPECT_EQ(InstallFlag(), "0\n");

    // The give-back that follows has nothing left to unmount; the next take
    // puts root's folder back in place.
    EXPECT_EQ(KESTBootPartitionLock(), 0);
    knob.swapFolder = false;
    ASSERT_EQ(KESTBootPartitionUnlock(), 0);
    EXPECT_TRUE(IsMountPoint(KEST_BOOT_MOUNT_POINT));
    EXPECT_EQ(KESTBootPartitionLock(), 0);
    EXPECT_FALSE(IsMountPoint(KEST_BOOT_MOUNT_POINT));
    EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 1);
}

TEST_F(BootLock, WaitsForAnotherHolder)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Another process of the appliance holds the partition for a while and
    // exits without giving it back: the kernel's undo frees it.
    ASSERT_EQ(KESTBootPartitionUnlock(), 0);
    KESTBootPartitionLock();
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        int id = semget(KEST_BOOT_SEM_KEY, 1, 0666);
        struct sembuf take = {0, -1, SEM_UNDO};
        bool taken = id >= 0 && semop(id, &take, 1) == 0;
        (void)!write(ready[1], "x", 1);
        usleep(700 * 1000);
        _exit(taken ? 0 : 1);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(KESTBootPartitionUnlock(), 0);
    auto waited = std::chrono::steady_clock::now() - start;
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GE(waited, std::chrono::milliseconds(500));
    EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 0);
    KESTBootPartitionLock();
    EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 1);
}

// Another process of root's holds the partition and never lets go: the take
// waits within its bound (here ended by core's clock), then goes on without
// the semaphore as when it cannot be had, and gives back nothing it did not
// take.
TEST_F(BootLock, AHolderThatNeverGivesBackIsWaitedForWithinTheBound)
{
    int id = -1;
    ASSERT_EQ(KESTBootSemGet(&id), 1);
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(release[1]);
        struct sembuf take = {0, -1, SEM_UNDO};
        bool taken = semop(semget(KEST_BOOT_SEM_KEY, 1, 0), &take, 1) == 0;
        (void)!write(ready[1], taken ? "y" : "n", 1);
        char byte;
        (void)!read(release[0], &byte, 1);
        _exit(0);
    }
    close(release[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    {
        kest::test::HangGuard guard("a take of a partition held for good");
        kest::test::LeapingClock leaps;
        EXPECT_EQ(KESTBootPartitionUnlock(), 0);
    }
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "boot_lock.cpp(%d): the semaphore of /dev/kestboot2 was not "
                           "given back within 60 s"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "Wait fail"));
    EXPECT_TRUE(IsMountPoint(KEST_BOOT_MOUNT_POINT));
    EXPECT_EQ(InstallFlag(), "0\n") << "raised only under the semaphore";
    EXPECT_EQ(KESTBootPartitionLock(), 0);
    EXPECT_FALSE(IsMountPoint(KEST_BOOT_MOUNT_POINT));
    EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 0) << "still the other's";
    close(release[1]);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 1);
}

// Whatever a local user did at the key first, the take holds root's own set
// that nobody else can take, give or set, and the give-back frees it.
TEST_F(BootLock, TheSemaphoreIsRootsOwnWhateverAUserDidAtItsKey)
{
    for (const kest::test::SemaphorePlant &plant : kest::test::SemaphorePlants()) {
        SCOPED_TRACE(plant.what);
        kest::test::PlantedSemaphore planted(KEST_BOOT_SEM_KEY, plant);
        {
            kest::test::HangGuard guard(plant.what);
            ASSERT_EQ(KESTBootPartitionUnlock(), 0);
        }
        EXPECT_TRUE(planted.Gone());
        EXPECT_EQ(InstallFlag(), "1\n");
        kest::test::ExpectHeldByRootAlone(KEST_BOOT_SEM_KEY);
        EXPECT_EQ(KESTBootPartitionLock(), 0);
        kest::test::ExpectFreeForRoot(KEST_BOOT_SEM_KEY);
        EXPECT_EQ(InstallFlag(), "0\n");
    }
}

TEST_F(BootLock, SemaphoreNeverRisesAboveOne)
{
    // The switch cannot be opened: the take gives the semaphore back at once
    // and the give-back must not give it a second time.
    ASSERT_EQ(unlink(KEST_BOOT_INSTALL_FLAG), 0);
    ASSERT_EQ(KESTBootPartitionUnlock(), 0);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "boot_lock.cpp(%d): failed to open " KEST_BOOT_INSTALL_FLAG));
    EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 1);
    EXPECT_TRUE(IsMountPoint(KEST_BOOT_MOUNT_POINT));
    EXPECT_EQ(KESTBootPartitionLock(), 0);
    EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 1);

    // Giving back what was never taken changes nothing either.
    EXPECT_EQ(KESTBootPartitionLock(), 0);
    EXPECT_EQ(KESTBootSemSignal(), 1);
    EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 1);
    EXPECT_FALSE(IsMountPoint(KEST_BOOT_MOUNT_POINT));
}
