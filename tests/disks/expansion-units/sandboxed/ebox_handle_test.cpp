// Chip handles: which operations each family, role and model gets, when a
// handle is refused, and the per-host semaphore that serialises a chip.

#include <csignal>
#include <gtest/gtest.h>
#include <set>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include "disks/sandboxed/ebox_fixture.h"
#include "support/updater/boot_partition.h"
#include "support/appliance/planted_names.h"
#include "support/harness/child_run.h"
#include "support/harness/leaping_clock.h"
#include "support/harness/syslog_capture.h"

using kest::test::ChipInfo;
using kest::test::EBoxTest;
using kest::test::RunInChild;
using kest::test::ScsiHostAdd;
using kest::test::ScsiHostDir;
using kest::test::SemaphoreValue;

namespace {

// Every slot of the table by number, to list the filled ones.
struct Slot {
    // The expected sets below refer to a slot by this number.
    int number;
    // Each slot needs a test of its own because the members have different function types and
    // cannot be walked as an array.
    bool (*filled)(const KEST_EBOX_OPS &);
};
// clang-format off
#define SLOT(n, name) {n, [](const KEST_EBOX_OPS &ops) { return ops.name != nullptr; }}
// Slots 1 and 26 are listed although no expected set holds them, so filling either one would break
// the comparison.
const Slot kSlots[] = {
    SLOT(0, GpioAddrGet),        SLOT(1, Reserved),
    SLOT(2, ReadGpio),           SLOT(3, WriteGpio),
    SLOT(4, IsPowerOn),          SLOT(5, WhichFanErr),
    SLOT(6, FanSpeedGet),        SLOT(7, UniqueGet),
    SLOT(8, PowerControl),       SLOT(9, LedRaidReadyControl),
    SLOT(10, LedDiskStatusControl), SLOT(11, LedDiskStatusAllControl),
    SLOT(12, FanControl),        SLOT(13, VendorIdGet),
    SLOT(14, DeviceIdGet),       SLOT(15, RedundantPowerStatGet),
    SLOT(16, DiskPathGet),       SLOT(17, ErrorProcessGet),
    SLOT(18, HasDevice),         SLOT(19, MaxDiskGet),
    SLOT(20, FanCountGet),       SLOT(21, Wait),
    SLOT(22, Signal),            SLOT(23, PsuBuzzerMute),
    SLOT(24, PowerBtnDisableSet), SLOT(25, IsPowerBtnDisabled),
    SLOT(26, IsSupportPowerBtnDisable), SLOT(27, SwitchModeGet),
    SLOT(28, DeepSleepLedCtl),   SLOT(29, LedDiskLight),
};
#undef SLOT
// clang-format on

std::set<int> Filled(const KEST_EBOX_OPS &ops)
{
    std::set<int> filled;
    for (const Slot &slot : kSlots) {
        if (slot.filled(ops)) {
            filled.insert(slot.number);
        }
    }
    return filled;
}

std::set<int> Plus(std::set<int> base, std::initializer_list<int> more)
{
    base.insert(more);
    return base;
}

// What a further chip of a unit gets: register access, power state, disk LEDs, identity and the
// semaphore, but neither fan operations nor power control. kFirst adds those.
const std::set<int> kBase = {0, 2, 3, 4, 7, 10, 11, 13, 14, 16, 17, 18, 19, 21, 22};
// This must stay below kBase: both are built at start-up, and constants of one source file are
// initialised in the order of their definitions.
const std::set<int> kFirst = Plus(kBase, {5, 6, 8, 9, 12, 20});

struct Column {
    const char *deviceId;
    const char *emid;
    const char *unique;
    std::set<int> slots;
    // Compared as a pointer, because a filled slot 5 alone does not tell which of the three fan
    // tests was chosen.
    int (*fanTest)(KEST_EBOX_HANDLE *, const unsigned int *);
};

}  // namespace

// Device id, EMID and model together choose the column. The same model can be known as a first
// chip and not as a further one: QR710 and QR713 get no operations with EMID 1.
TEST_F(EBoxTest, EveryColumnOfTheFillTablesGetsItsSlots)
{
    auto sampler = KESTEBox3xxxWhichFanErr;
    auto single = KESTEBox3xxxSingleFanErr;
    auto marvell = KESTEBox9705WhichFanErr;
    const Column columns[] = {
        {"3826", "0", "QR1811", Plus(kFirst, {15, 23}), sampler},
        {"3726", "0", "QR1811rp", Plus(kFirst, {15, 23}), sampler},
        {"SiI3826", "0", "QE1811", Plus(kFirst, {15, 23}), sampler},
        {"3826", "0", "QE713", Plus(kFirst, {24, 25, 27}), sampler},
        {"3826", "0", "QE313", Plus(kFirst, {24, 25, 27}), single},
        {"3826", "0", "QR710", kFirst, single},
        {"3726", "0", "QE7", kFirst, single},
        {"3826", "1", "QR1811", kBase, nullptr},
        {"3826", "2", "QR1811rp", kBase, nullptr},
        {"3826", "1", "QE1811", kBase, nullptr},
        {"3826", "1", "QR710", {}, nullptr},
        {"3826", "00", "QE713", {}, nullptr},  // only "0" is a first chip
        {"9705", "0", "QR1814", Plus(kFirst, {15, 23, 24, 25, 27, 28, 29}), marvell},
        {"88SM9705", "0", "QR1814rp", Plus(kFirst, {15, 23, 24, 25, 27, 28, 29}), marvell},
        {"9705", "0", "QR713", Plus(kFirst, {24, 25, 27, 28, 29}), marvell},
        {"9705", "1", "QR1814", Plus(kBase, {29}), nullptr},
        {"9705", "1", "QR1814rp", Plus(kBase, {29}), nullptr},
        {"9705", "1", "QR713", {}, nullptr},
    };
    // Every column has a host of its own, 10 to 27, so no path or semaphore carries over from one
    // to the next.
    unsigned host = 10;
    for (const Column &column : columns) {
        SCOPED_TRACE(std::string(column.deviceId) + " EMID " + column.emid + " " + column.unique);
        ChipInfo info;
        info.deviceId = column.deviceId;
        info.emid = column.emid;
        info.unique = column.unique;
        // Without a disk list the handle would be refused before any slot was filled.
        info.disks = "/dev/sdga";
        KEST_EBOX_HANDLE handle = ChipHandle(host, info);
        // An empty set still belongs to a handle that was built, so success alone does not promise
        // that an operation can be called.
        EXPECT_EQ(Filled(handle.ops), column.slots);
        EXPECT_EQ(handle.ops.WhichFanErr, column.fanTest);
        // Paths, host and semaphore even where no operation is filled.
        EXPECT_EQ(std::string(handle.szInfoPath), ScsiHostDir(host) + "kest_pm_info");
        EXPECT_EQ(std::string(handle.szGpioPath), ScsiHostDir(host) + "kest_pm_gpio");
        EXPECT_EQ(handle.hostNum, host);
        EXPECT_GE(handle.semId, 0);
        EXPECT_EQ(handle.pNext, nullptr);
        ++host;
    }
}

// The chip number may stand inside a longer text, as in "SiI 3726", but it must be there in full:
// 970 does not pass for 9705, nor 3825 for its neighbour 3826.
TEST_F(EBoxTest, TheDeviceIdChoosesTheFamily)
{
    struct Case {
        const char *deviceId;
        int built;
        int (*readGpio)(KEST_EBOX_HANDLE *, unsigned int, unsigned int *);
    } cases[] = {
        {"3826", 1, KESTEBox3xxxReadGpio},
        {"SiI 3726", 1, KESTEBox3xxxReadGpio},
        {"9705", 1, KESTEBox9705ReadGpio},
        {"3825", 0, nullptr},
        {"970", 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deviceId);
        ChipInfo info;
        info.deviceId = c.deviceId;
        info.disks = "/dev/sdga";
        std::string dir = ScsiHostAdd(4, kest::test::ChipInfoLines(info));
        KEST_EBOX_HANDLE handle;
        EXPECT_EQ(KESTEBoxHandleGet(dir.c_str(), &handle, 4), c.built);
        // For a refused id the null pointer comes from the handle being cleared before the family
        // is looked up; the local variable is not set here.
        EXPECT_EQ(handle.ops.ReadGpio, c.readGpio);
    }
}

// The disk list is checked before the handle is cleared, and Unique, EMID and the family after it.
// A caller that reuses a handle may therefore still hold its old content after one refusal and a
// blank one after another, and must go by the return value.
TEST_F(EBoxTest, ARefusedHandleIsLeftAsTheCallerHadItOrCleared)
{
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> info;
        bool untouched;  // refused before the handle was cleared
    } cases[] = {
        {"no disks", {{"deviceid", "3826"}, {"EMID", "0"}, {"Unique", "QE713"}}, true},
        {"an empty disk list",
         {{"deviceid", "3826"}, {"EMID", "0"}, {"Unique", "QE713"}, {"kest_device_list", ""}},
         true},
        {"no Unique",
         {{"deviceid", "3826"}, {"EMID", "0"}, {"kest_device_list", "/dev/sdga"}},
         false},
        {"no EMID",
         {{"deviceid", "3826"}, {"Unique", "QE713"}, {"kest_device_list", "/dev/sdga"}},
         false},
        {"no family",
         {{"deviceid", "1234"},
          {"EMID", "0"},
          {"Unique", "QE713"},
          {"kest_device_list", "/dev/sdga"}},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = ScsiHostAdd(5, c.info);
        KEST_EBOX_HANDLE handle;
        // A pattern that is neither zero nor a real handle makes the two outcomes visible: an
        // untouched host number reads 0x5A5A5A5A, a cleared one 0.
        memset(&handle, 0x5A, sizeof handle);
        EXPECT_EQ(KESTEBoxHandleGet(dir.c_str(), &handle, 5), 0);
        EXPECT_EQ(handle.hostNum, c.untouched ? 0x5A5A5A5Au : 0u);
        // The untouched pointer holds only the pattern, so it is compared with null and never
        // called.
        EXPECT_EQ(handle.ops.ReadGpio == nullptr, !c.untouched);
    }
    KEST_EBOX_HANDLE handle;
    EXPECT_EQ(KESTEBoxHandleGet(nullptr, &handle, 5), 0);
    EXPECT_EQ(KESTEBoxHandleGet("/sys/class/scsi_host/host5/", nullptr, 5), 0);
}

TEST_F(EBoxTest, WithoutExpansionUnitSupportNoChipHandleIsBuilt)
{
    KEST_SKIP_WHEN_SUPPORT_KEPT();
    ChipInfo info;
    info.disks = "/dev/sdga";
    std::string dir = ScsiHostAdd(6, kest::test::ChipInfoLines(info));
    // The lambda runs in a process of its own, so what it changes in memory ends with it. The
    // result comes back as text, "0" for a refused handle, though such host information builds one
    // in the other tests.
    EXPECT_EQ(RunInChild([&] {
                  kest::test::BiosDeviceCreate(3);
                  KEST_EBOX_HANDLE handle;
                  return std::to_string(KESTEBoxHandleGet(dir.c_str(), &handle, 6));
              }),
              "0");
}

// Host 7's key is 0x10953726 + 7.
TEST_F(EBoxTest, EachHostHasItsOwnRootOnlySemaphore)
{
    ChipInfo info;
    info.disks = "/dev/sdga";
    // System V semaphores outlive the processes that made them. A set left from an earlier run is
    // removed, or the mode and value checked below could be those of the old one.
    int stale = semget(0x1095372D, 1, 0);
    if (stale >= 0) {
        semctl(stale, 0, IPC_RMID);
    }
    KEST_EBOX_HANDLE handle = ChipHandle(7, info);
    // Without IPC_CREAT this only finds an existing set, which proves that building the handle
    // made it.
    int id = semget(0x1095372D, 1, 0);
    ASSERT_GE(id, 0);
    EXPECT_EQ(handle.semId, id);
    struct semid_ds ds;
    ASSERT_EQ(semctl(id, 0, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u);
    EXPECT_EQ(SemaphoreValue(0x1095372D), 1);

    // Another process opens the set as it is: held here, it stays held.
    ASSERT_EQ(KESTEBox3xxxWait(&handle), 1);
    // Opening an existing set must not reset its value to 1, or a second process could enter while
    // the first is still driving the chip. The expected "1 1 0" reads: handle built, same set,
    // still held.
    std::string seen = RunInChild([&] {
        KEST_EBOX_HANDLE other;
        int built = KESTEBoxHandleGet(ScsiHostDir(7).c_str(), &other, 7);
        return std::to_string(built) + " " + std::to_string(other.semId == id) + " " +
               std::to_string(SemaphoreValue(0x1095372D));
    });
    EXPECT_EQ(seen, "1 1 0");
    ASSERT_EQ(KESTEBox3xxxSignal(&handle), 1);
    EXPECT_EQ(SemaphoreValue(0x1095372D), 1);

    // A handle that has none yet obtains it at its first Wait.
    KEST_EBOX_HANDLE late = handle;
    // An id of -1 stands for "none yet". The semaphore was given back just before, so this Wait
    // obtains the id and takes it without blocking.
    late.semId = -1;
    EXPECT_EQ(KESTEBox3xxxWait(&late), 1);
    EXPECT_EQ(late.semId, id);
    EXPECT_EQ(SemaphoreValue(0x1095372D), 0);
    EXPECT_EQ(KESTEBox3xxxSignal(&late), 1);
}

// Another process of root's holds the chip and never lets go: a Wait ends
// within its bound (here by core's clock) and the operation fails cleanly.
TEST_F(EBoxTest, AWaitForAHolderThatNeverGivesBackEndsWithinTheBound)
{
    ChipInfo info;
    info.disks = "/dev/sdga";
    KEST_EBOX_HANDLE handle = ChipHandle(7, info);
    ASSERT_EQ(KESTEBox3xxxWait(&handle), 1);
    std::string seen = RunInChild([&] {
        // The child works on a copy of the parent's handle and so competes for the same set, which
        // the parent holds throughout.
        KEST_EBOX_HANDLE other = handle;
        kest::test::HangGuard guard("a Wait for a chip held for good");
        // The 30 seconds are counted by the core's clock, so leaping it forward ends the wait
        // without the test lasting that long.
        kest::test::LeapingClock leaps;
        QLIBCErrSetCode(0);
        int waited = KESTEBox3xxxWait(&other);
        // FanControl takes the semaphore itself, so it runs into the same bound and returns 0.
        int fan = KESTEBox3xxxFanControl(&other, 5);
        return std::to_string(waited) + " " + std::to_string(fan);
    });
    EXPECT_EQ(seen, "0 0");
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "ebox_sem_op.cpp:%d semaphore of host 7 not given back within 30 s\n"));
    // Not even a register selection appears, because the semaphore is taken before the first
    // access to the chip.
    EXPECT_EQ(Trace(7), std::vector<uint32_t>{}) << "the chip untouched";
    // The child's failed waits must not have changed the count: one Signal by the real holder
    // brings it back to 1.
    EXPECT_EQ(KESTEBox3xxxSignal(&handle), 1);
    EXPECT_EQ(SemaphoreValue(0x1095372D), 1);
}

TEST_F(EBoxTest, AKilledHolderGivesTheSemaphoreBack)
{
    ChipInfo info;
    info.disks = "/dev/sdga";
    KEST_EBOX_HANDLE handle = ChipHandle(7, info);
    // The holder dies inside a power pulse, between its two writes.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The hook below is a plain function and cannot capture the pipe, so the descriptor
        // reaches it through a static.
        static int signalFd;
        signalFd = ready[1];
        // PowerControl pauses between raising and dropping the power line. The replaced pause
        // reports through the pipe and then sleeps, which keeps the child at that point with the
        // semaphore held.
        kest::core::clockPause = [](uint64_t) {
            (void)!write(signalFd, "x", 1);
            pause();
        };
        KESTEBox3xxxPowerControl(&handle, 0);
        // Reached only if PowerControl returns; _exit keeps the child from running on into the
        // parent's tests and clean-up.
        _exit(0);
    }
    char byte;
    // Blocks until the child is inside the pulse, so the value of 0 read next cannot come too
    // early.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(SemaphoreValue(0x1095372D), 0);
    kill(holder, SIGKILL);
    // The kernel gives the semaphore back when the process ends, so the parent waits for that end
    // before it looks at the value.
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(SemaphoreValue(0x1095372D), 1);
    // The power reading and the raised line are there, but the closing 0x0 is missing: the
    // semaphore is restored after a kill, the chip's half-done pulse is not.
    EXPECT_EQ(Trace(7), (std::vector<uint32_t>{0x200, 0x40}));
    // The next process drives the chip as usual.
    EXPECT_EQ(KESTEBox3xxxFanControl(&handle, 5), 1);
    EXPECT_EQ(SemaphoreValue(0x1095372D), 1);
}
