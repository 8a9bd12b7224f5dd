// The disk library's fixed names in /tmp, each with everything a local user
// can lay there first: root reads only its own files, writes only files of
// its own in the name's place, never through what it found, never hangs, and
// leaves nothing of its own behind.

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core_clock.h"
#include "disks/partitions/sandboxed/partition_fixture.h"
#include "disks/sandboxed/ebox_fixture.h"
#include "disks/sandboxed/running_dd.h"
#include "disks/sandboxed/shared_name_sweep.h"
#include "file_trust.h"
#include "kest_disk.h"
#include "kest_ebox.h"
#include "kest_extvol.h"
#include "kest_fs.h"
#include "kest_ha.h"
#include "kest_partition.h"
#include "kest_usb.h"
#include "kest_volume.h"
#include "qlib_err.h"
#include "support/appliance/planted_semaphores.h"
#include "support/devices/scsi_host.h"
#include "support/devices/sys_block.h"
#include "support/stand-ins/standin_ps.h"

using kest::test::ExpectCountsOnlyAsRoots;
using kest::test::HangGuard;
using kest::test::NameSweep;
using kest::test::Plant;
using kest::test::PlantedName;
using kest::test::Plants;
using kest::test::ReadFile;
using kest::test::WriteFile;
using kest::test::WriteSettings;

// Named: the folder's other tests share its unity build.
namespace disk_sweeps {

constexpr uint64_t kMiB = 1ull << 20;

// ---- The swap-disk list's copy ----

// Disk 2 carries swap, as the settings say; the process's first call, which
// may read the settings for a missing copy, is had.
void SwapListOfDiskTwo()
{
    WriteSettings(
        "/etc.defaults/kestinfo.conf",
        {{"usbportcfg", "0xf0000"}, {"esataportcfg", "0x300"}, {"internalportcfg", "0xff"}});
    WriteSettings("/etc/kestinfo.conf", {{"swap_disks", "2"}});
    KESTDiskIsAssignedToSwap(nullptr);
}

void SweepSwapCopy()
{
    SwapListOfDiskTwo();
    for (mode_t umaskOfCaller : {022, 0}) {
        mode_t saved = umask(umaskOfCaller);
        for (const Plant &plant : Plants()) {
            SCOPED_TRACE(std::string(plant.what) + ", umask " + std::to_string(umaskOfCaller));
            PlantedName laid(KEST_SWAP_DISKS_COPY, plant);
            HangGuard guard(plant.what);
            // Root's own copy is the list (it names no disk here); anything
            // else is no copy, and the settings answer and are published
            // again; without a copy there is no list.
            int answer = KESTDiskIsAssignedToSwap("sdb");
            if (plant.readable) {
                EXPECT_EQ(answer, 0);
                laid.ExpectLeftInPlace();
            } else if (laid.Laid()) {
                EXPECT_EQ(answer, 1);
                laid.ExpectRootsOwn();
                EXPECT_EQ(ReadFile(KEST_SWAP_DISKS_COPY), "2");
            } else {
                EXPECT_EQ(answer, 2);
            }
            // A change writes a copy of root's in the place of whatever
            // stands there, and the last disk taken off takes the copy away.
            ASSERT_EQ(KESTDiskAssignToSwap("sda", KEST_SWAP_ADD), 0);
            laid.ExpectRootsOwn();
            EXPECT_EQ(ReadFile(KEST_SWAP_DISKS_COPY), "2 1");
            EXPECT_EQ(KESTDiskIsAssignedToSwap("sda"), 1);
            ASSERT_EQ(KESTDiskAssignToSwap("sda", KEST_SWAP_REMOVE), 0);
            ASSERT_EQ(KESTDiskAssignToSwap("sdb", KEST_SWAP_REMOVE), 0);
            EXPECT_FALSE(kest::test::Exists(KEST_SWAP_DISKS_COPY));
            EXPECT_EQ(KESTDiskIsAssignedToSwap("sdb"), 2);
            WriteSettings("/etc/kestinfo.conf", {{"swap_disks", "2"}});
        }
        umask(saved);
    }
    ExpectCountsOnlyAsRoots(
        KEST_SWAP_DISKS_COPY, "1 3", [] { return KESTDiskIsAssignedToSwap("sda") == 1; }, true);
}

// ---- The expansion units' order ----

class UnitOrder : public kest::test::EBoxTest {
public:
    void TestBody() override {}
    void Begin() { SetUp(); }
    void End() { TearDown(); }

    // The number of the one unit, a QR1811 on the eSATA port g; -1 when it
    // cannot be listed.
    static int UnitNumber()
    {
        KEST_EBOX_HOST_INFO *list = nullptr;
        int count = KESTEBoxHostInfoEnum(&list);
        int number = count == 1 && list != nullptr ? list->unitSeq : -1;
        KESTEBoxHostInfoFree(list);
        return number;
    }

    static void AddUnit()
    {
        kest::test::ChipInfo chip;
        chip.unique = "QR1811";
        chip.disks = "/dev/sdga,/dev/sdgb,/dev/sdgc";
        kest::test::ScsiHostAdd(2, kest::test::ChipInfoLines(chip));
    }
};

void SweepUnitSequence()
{
    UnitOrder fixture;
    fixture.Begin();
    UnitOrder::AddUnit();
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        PlantedName laid(KEST_EBOX_UNIT_SEQ_FILE, plant);
        HangGuard guard(plant.what);
        // None of them holds an order: the unit comes first, as without one.
        EXPECT_EQ(UnitOrder::UnitNumber(), 1);
        laid.ExpectLeftInPlace();
    }
    ExpectCountsOnlyAsRoots(KEST_EBOX_UNIT_SEQ_FILE, "eunitseq=sdh,sdg\n",
                            [] { return UnitOrder::UnitNumber() == 2; });
    fixture.End();
}

// ---- The expansion units' semaphores ----

// Whatever a user did at a host's key first, a chip's handle holds root's own
// set, which its sequences take and give back and nobody else can take, give
// or set; a Signal without its Wait frees nothing.
void SweepUnitSemaphores()
{
    UnitOrder fixture;
    fixture.Begin();
    kest::test::ChipInfo info;
    info.disks = "/dev/sdga";
    const std::string dir = kest::test::ScsiHostAdd(7, kest::test::ChipInfoLines(info));
    const key_t key = static_cast<key_t>(KEST_EBOX_SEM_KEY_BASE + 7);
    for (const kest::test::SemaphorePlant &plant : kest::test::SemaphorePlants()) {
        if (kest::test::UserHoldsRootsSet(plant)) {
            continue;
        }
        SCOPED_TRACE(plant.what);
        kest::test::PlantedSemaphore planted(key, plant);
        KEST_EBOX_HANDLE handle;
        HangGuard guard(plant.what);
        ASSERT_EQ(KESTEBoxHandleGet(dir.c_str(), &handle, 7), 1);
        EXPECT_EQ(planted.Gone(), !plant.rootMade) << "only a set another user made goes";
        ASSERT_EQ(KESTEBox3xxxWait(&handle), 1);
        kest::test::ExpectHeldByRootAlone(key);
        EXPECT_EQ(KESTEBox3xxxSignal(&handle), 1);
        kest::test::ExpectFreeForRoot(key);
        EXPECT_EQ(KESTEBox3xxxSignal(&handle), 0) << "a Signal without its Wait";
        kest::test::ExpectFreeForRoot(key);
    }
    // A caller's record that names another user's set: root's own is taken.
    const key_t elsewhere = static_cast<key_t>(KEST_EBOX_SEM_KEY_BASE + 8);
    kest::test::PlantedSemaphore users(elsewhere, kest::test::SemaphorePlants()[1]);
    KEST_EBOX_HANDLE handle;
    ASSERT_EQ(KESTEBoxHandleGet(dir.c_str(), &handle, 7), 1);
    handle.semId = users.Id();
    ASSERT_EQ(KESTEBox3xxxWait(&handle), 1);
    EXPECT_EQ(handle.semId, kest::test::RootsOwnSemaphoreAt(key));
    EXPECT_EQ(semctl(users.Id(), 0, GETVAL), 1) << "the user's set untouched";
    kest::test::ExpectHeldByRootAlone(key);
    EXPECT_EQ(KESTEBox3xxxSignal(&handle), 1);
    fixture.End();
}

// ---- The partitioning tool's outputs ----

// What stands at both outputs' names as a partition is made, then removed.
void SweepPartitionOutputs()
{
    kest::test::SetUpModel({});
    kest::test::MakeDisk("sdb", 16 * kest::test::kGiB);
    const PARTITION_EXEC_SPEC first = {1, 0x83, 2048, 1000000};
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        PlantedName created(KEST_PARTITION_OUTPUT_PREFIX "sdb", plant);
        PlantedName deleted(KEST_PARTITION_CREATE_OUTPUT_PREFIX "sdb", plant);
        HangGuard guard(plant.what);
        ASSERT_EQ(KESTPartitionExec(KEST_PARTITION_EXEC_CREATE, "/dev/sdb", &first), 0);
        created.ExpectRootsOwn();
        EXPECT_EQ(ReadFile(KEST_PARTITION_OUTPUT_PREFIX "sdb"),
                  "/dev/sdb1: start 2048, size 1000000, type 83\n");
        ASSERT_EQ(KESTPartitionExec(KEST_PARTITION_EXEC_DELETE, "/dev/sdb", &first), 0);
        deleted.ExpectRootsOwn();
    }
}

// ---- The high-availability markers ----

void HaSettings(bool on)
{
    WriteSettings("/etc.defaults/kestinfo.conf", {{"support_ha", on ? "yes" : "no"}});
    WriteSettings("/etc/kestinfo.conf", {{"runha", "yes"}});
}

void SweepHaRunning()
{
    HaSettings(false);
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        kest::test::ClearName(KEST_HA_NOT_RUNNING_MARKER);
        PlantedName laid(KEST_HA_RUNNING_MARKER, plant);
        HangGuard guard(plant.what);
        // Root's own marker, whatever its mode and names, says it runs;
        // anything else leaves it to the settings, which say no.
        EXPECT_EQ(KESTHAIsRunning(), plant.marker ? 1 : 0);
        laid.ExpectLeftInPlace();
        EXPECT_EQ(kest::core::SharedMarker(KEST_HA_NOT_RUNNING_MARKER), !plant.marker);
    }
}

void SweepHaMarkers()
{
    SweepHaRunning();
    kest::test::ClearName(KEST_HA_RUNNING_MARKER);
    for (bool on : {true, false}) {
        HaSettings(on);
        for (const Plant &plant : Plants()) {
            SCOPED_TRACE(std::string(plant.what) + (on ? ", HA on" : ", HA off"));
            PlantedName laid(KEST_HA_NOT_RUNNING_MARKER, plant);
            HangGuard guard(plant.what);
            EXPECT_EQ(KESTHAIsRunning(), plant.marker || !on ? 0 : 1);
            if (plant.marker || on) {
                laid.ExpectLeftInPlace();
            } else {
                // Found not running: root's own marker takes the name.
                laid.ExpectRootsOwn();
            }
        }
    }
}

// ---- The hot-plug tables ----

void UsbDisks()
{
    kest::test::MakeDiskImage("/dev/sdq", kMiB);
    kest::test::MakeDiskImage("/dev/sdr", kMiB);
}

int UsbDisksListed(int flags)
{
    int needed = 0;
    return KESTUSBDevEnum(flags, nullptr, 0, &needed);
}

void SweepUsbTable()
{
    UsbDisks();
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        PlantedName laid(KEST_USB_TAB, plant);
        HangGuard guard(plant.what);
        // No plant names a USB disk.
        EXPECT_EQ(UsbDisksListed(KEST_USB_DEV_DISK), 0);
        int bus = -1;
        int devNum = -1;
        EXPECT_EQ(KESTUSBIGetNumByName("sdq", &bus, &devNum), -1);
        laid.ExpectLeftInPlace();
    }
    ExpectCountsOnlyAsRoots(KEST_USB_TAB, "sdq=/devices/usb2/2-1/2/5\n", [] {
        int bus = -1;
        int devNum = -1;
        return UsbDisksListed(KEST_USB_DEV_DISK) == 1 &&
               KESTUSBIGetNumByName("sdq", &bus, &devNum) == 0 && bus == 2 && devNum == 5;
    });
}

void SweepSataTable()
{
    UsbDisks();
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        PlantedName laid(KEST_SATA_TAB, plant);
        HangGuard guard(plant.what);
        // Root's own file names a device on every line; nothing else does.
        EXPECT_EQ(KESTSATADevEnum(), plant.readable ? 1 : 0);
        EXPECT_EQ(UsbDisksListed(KEST_USB_DEV_ESATA), 0);
        laid.ExpectLeftInPlace();
    }
    ExpectCountsOnlyAsRoots(KEST_SATA_TAB, "sdr=/devices/platform/sata/host1\n",
                            [] { return UsbDisksListed(KEST_USB_DEV_ESATA) == 1; });
}

void SweepCardReaderTable()
{
    kest::test::AddSysBlockDisk({"sds", 0, "READER", "running", "usb-storage", false, 2048});
    // Without sysfs's flag the hot-plug handling's file names the reader.
    ASSERT_EQ(unlink("/sys/block/sds/device/kest_cardreader"), 0);
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        PlantedName laid(KEST_CARD_READER_TAB, plant);
        HangGuard guard(plant.what);
        EXPECT_EQ(KESTUSBIsCardReader("sds"), 0);
        laid.ExpectLeftInPlace();
    }
    ExpectCountsOnlyAsRoots(KEST_CARD_READER_TAB, "/devices/kest/host0\n",
                            [] { return KESTUSBIsCardReader("sds") == 1; });
}

void SweepGuidTable(const char *table, const char *numbers, int portType)
{
    WriteFile(numbers, "3=G-1\n");
    auto number = [portType] {
        int found = -1;
        return KESTDiskDevGetPostfixNumber("sdq", &found, portType) == 0 ? found : -1;
    };
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        PlantedName laid(table, plant);
        HangGuard guard(plant.what);
        EXPECT_EQ(number(), -1);
        laid.ExpectLeftInPlace();
    }
    ExpectCountsOnlyAsRoots(table, "sdq=G-1\n", [&number] { return number() == 3; });
}

void SweepGuidTables()
{
    SweepGuidTable(KEST_USB_GUID_TAB, KEST_USB_NUMBER_MAP, DISK_PORT_TYPE_USB);
    SweepGuidTable(KEST_ESATA_GUID_TAB, KEST_ESATA_NUMBER_MAP, DISK_PORT_TYPE_ESATA);
}

void SweepUsbApplyState()
{
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        PlantedName laid(KEST_USB_APPLY_STATE, plant);
        HangGuard guard(plant.what);
        // Root's own file without the disk's line leaves it ready; anything
        // else, as no file, tells of no disk ready.
        EXPECT_EQ(KESTUSBDiskIsReady("sdq"), plant.readable ? 1 : 0);
        laid.ExpectLeftInPlace();
    }
    ExpectCountsOnlyAsRoots(KEST_USB_APPLY_STATE, "sdq=ready\n",
                            [] { return KESTUSBDiskIsReady("sdq") == 1; });
}

// ---- The progress files of the disk jobs ----

void SweepMkfsProgress()
{
    const std::string file = KEST_MKFS_PROGRESS_PREFIX "md2";
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        PlantedName laid(file, plant);
        HangGuard guard(plant.what);
        uint64_t done = 7;
        uint64_t total = 7;
        EXPECT_EQ(KESTFSMkfsStatusGet("/dev/md2", &done, &total), -1);
        // Root's own file holds no count; anything else is not opened.
        EXPECT_EQ(QLIBCErrGet(), plant.readable ? QLIB_ERR_OPERATION
                                 : laid.Laid()  ? QLIB_ERR_OPEN_FAILED
                                                : QLIB_ERR_FILE_NOT_FOUND);
        EXPECT_EQ(done, 7u);
        laid.ExpectLeftInPlace();
    }
    ExpectCountsOnlyAsRoots(file, "1/2\n", [] {
        uint64_t done = 0;
        uint64_t total = 0;
        return KESTFSMkfsStatusGet("/dev/md2", &done, &total) == 0 && done == 1 && total == 2;
    });
}

constexpr const char *kResizeProgress = KEST_RESIZE_PROGRESS_PREFIX "md2";

// The progress reader's one-second pauses, taken at once and counted, while
// resize2fs runs: at the first it writes its own file in the name's place.
class ResizeWritesAtTheFirstPause {
public:
    ResizeWritesAtTheFirstPause()
    {
        kest::test::InstallStandInPs("  412 /sbin/resize2fs /dev/md2\n");
        pauses_ = 0;
        saved_ = kest::core::clockPause;
        kest::core::clockPause = [](uint64_t) {
            if (++pauses_ == 1) {
                kest::test::ClearName(kResizeProgress);
                WriteFile(kResizeProgress, "12.25");
            }
        };
    }
    ~ResizeWritesAtTheFirstPause() { kest::core::clockPause = saved_; }
    ResizeWritesAtTheFirstPause(const ResizeWritesAtTheFirstPause &) = delete;
    ResizeWritesAtTheFirstPause &operator=(const ResizeWritesAtTheFirstPause &) = delete;

    int Pauses() const { return pauses_; }

private:
    static inline int pauses_ = 0;
    void (*saved_)(uint64_t) = nullptr;
};

// The percentage read, or -1; the pauses it took.
float ResizePercent(int *pauses = nullptr)
{
    ResizeWritesAtTheFirstPause resize;
    float percent = -1;
    int got = KESTFSExpandProgressGet("/dev/md2", &percent);
    if (pauses != nullptr) {
        *pauses = resize.Pauses();
    }
    return got == 0 ? percent : -1;
}

void SweepResizeProgress()
{
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        PlantedName laid(kResizeProgress, plant);
        HangGuard guard(plant.what);
        // Root's own text reads as 0 percent at once; anything else is no
        // value, and the reader waits for resize2fs's own file.
        int pauses = -1;
        EXPECT_EQ(ResizePercent(&pauses), plant.readable ? 0.0f : 12.25f);
        EXPECT_EQ(pauses, plant.readable ? 0 : 1);
    }
    ExpectCountsOnlyAsRoots(
        kResizeProgress, "37.5\n", [] { return ResizePercent() == 37.5f; }, true);
}

// Whether the process was still running, stopped and reaped now.
bool Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
}

void SweepDDProgress()
{
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        pid_t dd = kest::test::StartRunningDD();
        ASSERT_GT(dd, 0);
        const std::string file = KEST_DD_PROGRESS_PREFIX "sda." + std::to_string(dd);
        PlantedName laid(file, plant);
        HangGuard guard(plant.what);
        // Only root's own file names the dd; its text holds no progress.
        uint64_t done = 7;
        uint64_t total = 7;
        EXPECT_EQ(KESTDiskDDProgressGet("sda", &done, &total), plant.readable ? -1 : 0);
        EXPECT_EQ(done, 7u);
        EXPECT_EQ(KESTDiskDDKill("sda"), 0);
        EXPECT_EQ(Stop(dd), !plant.readable) << "killed only when root's own file named it";
        if (!plant.readable) {
            laid.ExpectLeftInPlace();
        }
    }
    pid_t dd = kest::test::StartRunningDD();
    const std::string file = KEST_DD_PROGRESS_PREFIX "sda." + std::to_string(dd);
    ExpectCountsOnlyAsRoots(file, "1048576/4194304\n", [] {
        uint64_t done = 0;
        uint64_t total = 0;
        return KESTDiskDDProgressGet("sda", &done, &total) == 0 && done == 1 && total == 4;
    });
    EXPECT_TRUE(Stop(dd));
}

const std::vector<NameSweep> kSweeps = {
    {{KEST_SWAP_DISKS_COPY}, "SwapDisksCopy", SweepSwapCopy},
    {{KEST_EBOX_UNIT_SEQ_FILE}, "UnitSequence", SweepUnitSequence},
    {{KEST_SEM_NAME(KEST_EBOX_SEM_KEY_BASE)}, "UnitSemaphores", SweepUnitSemaphores},
    {{KEST_PARTITION_OUTPUT_PREFIX, KEST_PARTITION_CREATE_OUTPUT_PREFIX},
     "PartitionOutputs",
     SweepPartitionOutputs},
    {{KEST_HA_RUNNING_MARKER, KEST_HA_NOT_RUNNING_MARKER}, "HaMarkers", SweepHaMarkers},
    {{KEST_USB_TAB}, "UsbTable", SweepUsbTable},
    {{KEST_SATA_TAB}, "SataTable", SweepSataTable},
    {{KEST_CARD_READER_TAB}, "CardReaderTable", SweepCardReaderTable},
    {{KEST_USB_GUID_TAB, KEST_ESATA_GUID_TAB}, "GuidTables", SweepGuidTables},
    {{KEST_USB_APPLY_STATE}, "UsbApplyState", SweepUsbApplyState},
    {{KEST_MKFS_PROGRESS_PREFIX}, "MkfsProgress", SweepMkfsProgress},
    {{KEST_RESIZE_PROGRESS_PREFIX}, "ResizeProgress", SweepResizeProgress},
    {{KEST_DD_PROGRESS_PREFIX}, "DDProgress", SweepDDProgress},
};

TEST(DiskSharedName, EveryRowOfTheLibraryHasItsSweep)
{
    EXPECT_EQ(kest::test::RowsWithoutSweep("disks", kSweeps), std::vector<std::string>{});
}

class DiskSharedNameRow : public kest::test::SharedNameSweepRow {};

TEST_P(DiskSharedNameRow, EveryPlant)
{
    GetParam().run();
}

INSTANTIATE_TEST_SUITE_P(Rows, DiskSharedNameRow, testing::ValuesIn(kSweeps),
                         kest::test::SweepName);

// ---- Races ----

// While the list is changed over and over, a reader in another process always
// finds it, whatever the writer's umask.
TEST(DiskSharedNameRace, TheSwapListIsNeverMissingForAReader)
{
    SwapListOfDiskTwo();
    mode_t saved = umask(0);
    ASSERT_EQ(KESTDiskAssignToSwap("sdb", KEST_SWAP_ADD), 0);
    HangGuard guard("a reader of the swap list", 60);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        // Not the first call: a missing copy would answer 2.
        KESTDiskIsAssignedToSwap(nullptr);
        close(ready[0]);
        (void)!write(ready[1], "r", 1);
        int wrong = 0;
        for (int round = 0; round < 300; ++round) {
            wrong += KESTDiskIsAssignedToSwap("sdb") != 1;
        }
        _exit(wrong == 0 ? 0 : 1);
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    int status = -1;
    for (int round = 0; round < 3000 && waitpid(reader, &status, WNOHANG) == 0; ++round) {
        ASSERT_EQ(KESTDiskAssignToSwap("sda", round % 2 == 0 ? KEST_SWAP_ADD : KEST_SWAP_REMOVE),
                  0);
    }
    if (!WIFEXITED(status)) {
        ASSERT_EQ(waitpid(reader, &status, 0), reader);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a reader found no list";
    EXPECT_TRUE(kest::test::RootsOwnFileAt(KEST_SWAP_DISKS_COPY));
    umask(saved);
}

// A user's process lays files, links, FIFOs and folders at the copy's name
// whenever the list is gone: the next list root writes takes the name, and
// no answer ever comes from what the user laid.
TEST(DiskSharedNameRace, AUserSpinningOnTheSwapCopyNeverGivesTheAnswer)
{
    SwapListOfDiskTwo();
    WriteSettings("/etc/kestinfo.conf", {});
    kest::test::LayRootCanary();
    kest::test::NameSpinner spinner(KEST_SWAP_DISKS_COPY);
    HangGuard guard("the swap list under a spinning user", 60);
    ASSERT_TRUE(spinner.Started());
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(KESTDiskIsAssignedToSwap("sdb"), 2);
        ASSERT_EQ(KESTDiskAssignToSwap("sdb", KEST_SWAP_ADD), 0);
        EXPECT_TRUE(kest::test::RootsOwnFileAt(KEST_SWAP_DISKS_COPY));
        EXPECT_EQ(KESTDiskIsAssignedToSwap("sdb"), 1);
        EXPECT_EQ(KESTDiskIsAssignedToSwap("sda"), 0);
        ASSERT_EQ(KESTDiskAssignToSwap("sdb", KEST_SWAP_REMOVE), 0);
    }
    EXPECT_TRUE(kest::test::RootCanaryIntact());
}

}  // namespace disk_sweeps
