// Taking and giving back the boot partition: a real loop-mounted partition,
// the real System V semaphore of the sandbox's IPC namespace and the install
// switch as a fixture file.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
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
#include "support/appliance/semaphore_peer.h"
#include "support/updater/boot_partition.h"
#include "support/harness/leaping_clock.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/test_pauses.h"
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

// Another program of the running system holds the partition: the take waits
// as long as the holder lives, a minute at a time, saying who holds it, and
// the partition is mounted only once the holder has given it back, by its
// give or, killed, by the kernel's undo.
TEST_F(BootLock, AHolderIsWaitedForAsLongAsItLives)
{
    struct Case {
        const char *what;
        bool killed;
    };
    const Case cases[] = {{"the holder gives it back", false}, {"the holder is killed", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const size_t logged = kest::test::SyslogRecords().size();
        kest::test::ClearSemaphore(KEST_BOOT_SEM_KEY);
        kest::test::SemaphorePeer holder(KEST_BOOT_SEM_KEY);
        ASSERT_TRUE(holder.WaitHeld());
        const pid_t pid = holder.Pid();
        bool mountedUnderTheHolder = false;
        {
            kest::test::HangGuard guard("a take of a held partition");
            kest::test::TestPauses pauses;
            // Three minutes and a half of the holder's hold.
            pauses.At(210ull * 1000000, [&] {
                mountedUnderTheHolder = IsMountPoint(KEST_BOOT_MOUNT_POINT);
                if (c.killed) {
                    holder.Kill();
                } else {
                    EXPECT_TRUE(holder.Release());
                }
            });
            ASSERT_EQ(KESTBootPartitionUnlock(), 0);
            EXPECT_GE(pauses.Microseconds(), 210ull * 1000000);
            EXPECT_LT(pauses.Microseconds(), 240ull * 1000000) << "taken at once after the hold";
        }
        EXPECT_FALSE(mountedUnderTheHolder);
        std::vector<kest::test::SyslogRecord> records = kest::test::SyslogRecords();
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(logged));
        for (int minute = 1; minute <= 3; ++minute) {
            EXPECT_TRUE(kest::test::AnyLike(records, LOG_WARNING,
                                            "boot_lock.cpp(%d): /dev/kestboot2 is held by "
                                            "process " +
                                                std::to_string(pid) +
                                                ", which took it %d s ago: waited " +
                                                std::to_string(minute) + " min"))
                << minute;
        }
        EXPECT_FALSE(kest::test::AnyLike(records, LOG_WARNING, "%s: waited 4 min"));
        EXPECT_FALSE(kest::test::AnyLike(records, LOG_ERR, "Wait fail"));
        EXPECT_TRUE(IsMountPoint(KEST_BOOT_MOUNT_POINT));
        EXPECT_EQ(InstallFlag(), "1\n");
        EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 0);
        EXPECT_FALSE(kest::test::PeerTakes(KEST_BOOT_SEM_KEY, 0)) << "held by this run alone";
        EXPECT_EQ(KESTBootPartitionLock(), 0);
        EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 1);
        EXPECT_TRUE(kest::test::PeerTakes(KEST_BOOT_SEM_KEY, 0));
    }
}

// A run killed while it held the partition left it mounted: the next take
// unmounts it and mounts it afresh; a mount of anything else there is no
// partition's.
TEST_F(BootLock, AMountAKilledRunLeftIsTakenDown)
{
    kest::sandbox::MakeDirs(KEST_BOOT_MOUNT_POINT);
    ASSERT_EQ(chmod(KEST_BOOT_MOUNT_POINT, 0700), 0);
    ASSERT_EQ(mount(partition_.Node().c_str(), KEST_BOOT_MOUNT_POINT, "ext2", MS_SILENT, nullptr),
              0);
    ASSERT_EQ(KESTBootPartitionUnlock(), 0);
    EXPECT_TRUE(SyslogLike(LOG_WARNING,
                           "boot_lock.cpp(%d): /dev/kestboot2 was still mounted at "
                           "/tmp/bootmnt, left by a run that was stopped: "
                           "unmounted"));
    EXPECT_TRUE(IsMountPoint(KEST_BOOT_MOUNT_POINT));
    EXPECT_EQ(KESTBootPartitionLock(), 0);
    EXPECT_FALSE(IsMountPoint(KEST_BOOT_MOUNT_POINT)) << "no mount of it left";

    const size_t logged = kest::test::SyslogRecords().size();
    ASSERT_EQ(mount("tmpfs", KEST_BOOT_MOUNT_POINT, "tmpfs", 0, "mode=0700"), 0);
    KESTBootPartitionUnlock();
    std::vector<kest::test::SyslogRecord> records = kest::test::SyslogRecords();
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(logged));
    EXPECT_FALSE(kest::test::AnyLike(records, LOG_WARNING, "%s was still mounted at %s"));
    KESTBootPartitionLock();
    EXPECT_TRUE(IsMountPoint(KEST_BOOT_MOUNT_POINT)) << "the tmpfs stays";
    umount(KEST_BOOT_MOUNT_POINT);
}

// Whatever a local user did at the key first, the take holds root's own set
// that nobody else can take, give or set, and the give-back frees it.
TEST_F(BootLock, TheSemaphoreIsRootsOwnWhateverAUserDidAtItsKey)
{
    for (const kest::test::SemaphorePlant &plant : kest::test::SemaphorePlants()) {
        if (kest::test::UserHoldsRootsSet(plant)) {
            continue;
        }
        SCOPED_TRACE(plant.what);
        kest::test::PlantedSemaphore planted(KEST_BOOT_SEM_KEY, plant);
        {
            kest::test::HangGuard guard(plant.what);
            ASSERT_EQ(KESTBootPartitionUnlock(), 0);
        }
        EXPECT_EQ(planted.Gone(), !plant.rootMade) << "only a set another user made goes";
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
