// Staging the update's data: decompressing or moving by the volume's room,
// corrupt archives, syncs that fail, earlier runs, progress, and the system
// migration copy.

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <syslog.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "file_handles.h"
#include "plat_sync_sim.h"
#include "sandbox/run_program.h"
#include "support/appliance/appliance.h"
#include "support/updater/appliance_model.h"
#include "support/updater/boot_partition.h"
#include "support/updater/progress_capture.h"
#include "support/harness/child_run.h"
#include "support/harness/file_tree.h"
#include "support/harness/syscall_filter.h"
#include "support/harness/syslog_capture.h"
#include "support/stand-ins/cutting_programs.h"
#include "support/updater/flash_fixture.h"
#include "support/updater/upgrade_package.h"
#include "updt_data_stage.h"
#include "updt_report.h"

using namespace kest::test;

namespace {

// The stage's timed waits for a child (those with a time), each stretched to
// a minute while a WaitsCounted lives, and those that ran out counted.
struct WaitCount {
    bool on = false;
    int waits = 0;
    int ranOut = 0;
} waitCount;

class WaitsCounted {
public:
    WaitsCounted() { waitCount = {true, 0, 0}; }
    ~WaitsCounted() { waitCount.on = false; }
    WaitsCounted(const WaitsCounted &) = delete;
    WaitsCounted &operator=(const WaitsCounted &) = delete;
    int Waits() const { return waitCount.waits; }
    int RanOut() const { return waitCount.ranOut; }
};

using SigTimedWait = int (*)(const sigset_t *, siginfo_t *, const timespec *);

}  // namespace

// Takes the C library's place in this test program; passes straight on
// unless a WaitsCounted lives.
extern "C" int sigtimedwait(const sigset_t *set, siginfo_t *info, const timespec *timeout)
{
    static const auto next = reinterpret_cast<SigTimedWait>(dlsym(RTLD_NEXT, "sigtimedwait"));
    const bool counted =
        waitCount.on && timeout != nullptr && (timeout->tv_sec != 0 || timeout->tv_nsec != 0);
    if (!counted) {
        return next(set, info, timeout);
    }
    const timespec minute = {60, 0};
    ++waitCount.waits;
    const int got = next(set, info, &minute);
    if (got < 0 && errno == EAGAIN) {
        ++waitCount.ranOut;
    }
    return got;
}

namespace {

// The package sits on a volume of its own, so the target volume's free
// space is exactly what the test gives it.
const std::string kWork = "/volume2/upd@te";
const std::string kVolume = "/volume1";
constexpr uint64_t kVolumeBytes = 16 << 20;
constexpr int64_t kVolumeKB = kVolumeBytes / 1024;

class DataStage : public testing::Test {
protected:
    void SetUp() override
    {
        MountVolume("/volume2", 64 << 20);
        WriteFileTree("/tmp/root", 256 << 10, 3);
        tarKB_ = static_cast<int64_t>((PackTree("/tmp/root", "/tmp/root.tar") + 1023) / 1024);
        CompressXz("/tmp/root.tar", kWork + "/hda1.tgz");
        WriteFile(kWork + "/packages/base.spk", "package one");
        WriteFile(kWork + "/packages/extra/more.spk", "package two");
        WriteFile(kWork + "/indexdb.tgz", "index database");
    }

    // Both volumes afresh, for the next case of a table.
    void StartAgain()
    {
        umount2(kVolume.c_str(), MNT_DETACH);
        umount2("/volume2", MNT_DETACH);
        SetUp();
    }

    void MountTarget(uint64_t bytes = kVolumeBytes) { MountVolume(kVolume, bytes); }

    int Stage(int64_t packageKB, int force = 0, int64_t indexdbKB = 8)
    {
        return UPDTStageData(kWork.c_str(), kVolume.c_str(), tarKB_, packageKB, indexdbKB, force);
    }

    // The stated packages size that makes the stage need `need` KB.
    int64_t PackageKBForNeed(int64_t need) const
    {
        return need - UPDT_DATA_STAGE_MARGIN_KB - tarKB_ - 8;
    }

    void ExpectNothingStaged()
    {
        for (const char *name : {"KestUpgrade.tar", "KestUpgrade.tar.gz", "KestUpgradePackages",
                                 "KestUpgradeIndexdb.tgz"}) {
            EXPECT_FALSE(Exists(kVolume + "/" + name)) << name;
        }
    }

    void ExpectPackagesMoved()
    {
        EXPECT_EQ(ReadFile(kVolume + "/KestUpgradePackages/base.spk"), "package one");
        EXPECT_EQ(ReadFile(kVolume + "/KestUpgradePackages/extra/more.spk"), "package two");
        EXPECT_EQ(ReadFile(kVolume + "/KestUpgradeIndexdb.tgz"), "index database");
        EXPECT_FALSE(Exists(kWork + "/packages"));
        EXPECT_FALSE(Exists(kWork + "/indexdb.tgz"));
    }

    int64_t tarKB_ = 0;
};

TEST_F(DataStage, TheVolumesRoomDecidesBetweenDecompressingAndMoving)
{
    struct Case {
        const char *what;
        int64_t need;  // KB
        int force;
        bool decompressed;
        const char *logged;
    } cases[] = {
        {"need equals free", kVolumeKB, 0, true, "Decompress hda1.tgz to KestUpgrade.tar"},
        {"one KB short", kVolumeKB + 1, 0, false, "Require 16385 KB > free space 16384 KB"},
        {"forced without room", kVolumeKB + 1, 1, true, "Decompress hda1.tgz to KestUpgrade.tar"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != cases) {
            StartAgain();
        }
        MountTarget();
        const std::string archive = ReadFile(kWork + "/hda1.tgz");
        ASSERT_EQ(Stage(PackageKBForNeed(c.need), c.force), 0);
        EXPECT_TRUE(SyslogLike(LOG_ERR, std::string("stage_data.cpp:%d ") + c.logged));
        if (c.decompressed) {
            EXPECT_TRUE(ReadFile(kVolume + "/KestUpgrade.tar") == ReadFile("/tmp/root.tar"));
            EXPECT_FALSE(Exists(kVolume + "/KestUpgrade.tar.gz"));
            EXPECT_TRUE(Exists(kWork + "/hda1.tgz"));
        } else {
            EXPECT_TRUE(ReadFile(kVolume + "/KestUpgrade.tar.gz") == archive);
            EXPECT_FALSE(Exists(kVolume + "/KestUpgrade.tar"));
            EXPECT_FALSE(Exists(kWork + "/hda1.tgz"));
        }
        ExpectPackagesMoved();
    }
}

TEST_F(DataStage, APackageWithoutSizesIsMoved)
{
    MountTarget();
    ASSERT_EQ(UPDTStageData(kWork.c_str(), kVolume.c_str(), 0, 0, 0, 0), 0);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "stage_data.cpp:%d Bad parameters 0"));
    EXPECT_TRUE(Exists(kVolume + "/KestUpgrade.tar.gz"));
    ExpectPackagesMoved();
}

TEST_F(DataStage, APackageWithoutArchiveStillMovesPackagesAndIndex)
{
    MountTarget();
    unlink((kWork + "/hda1.tgz").c_str());
    ProgressCapture progress;
    ASSERT_EQ(Stage(8), 0);
    EXPECT_EQ(progress.Lines(), std::vector<std::string>{"C:70"});
    EXPECT_FALSE(Exists(kVolume + "/KestUpgrade.tar"));
    EXPECT_FALSE(Exists(kVolume + "/KestUpgrade.tar.gz"));
    ExpectPackagesMoved();
}

TEST_F(DataStage, ACorruptArchiveLeavesNothingStaged)
{
    MountTarget();
    std::string archive = ReadFile(kWork + "/hda1.tgz");
    archive[archive.size() / 2] ^= 0x55;
    WriteFile(kWork + "/hda1.tgz", archive);

    EXPECT_EQ(Stage(8, 1), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "stage_data.cpp:%d UPDTExecute(/usr/bin/xz -cd " + kWork +
                                        "/hda1.tgz > /volume1/KestUpgrade.tar) fail."));
    ExpectNothingStaged();
    EXPECT_TRUE(Exists(kWork + "/packages/base.spk"));
}

TEST_F(DataStage, AVolumeThatCannotSyncFailsTheStage)
{
    // The next boot installs what is staged: it must be on the medium before
    // the upgrade reports success, decompressed or moved.
    for (int force : {1, 0}) {
        SCOPED_TRACE(force);
        MountTarget();
        ASSERT_EQ(kest::syncsim::FailSyncs(kVolume, EIO), 0);
        EXPECT_EQ(Stage(force ? 8 : PackageKBForNeed(kVolumeKB * 2), force), -1);
        EXPECT_TRUE(SyslogLike(
            LOG_ERR, "stage_data.cpp:%d fail to sync /volume1, reason=[Input/output error]"));
        EXPECT_FALSE(Exists(kVolume + "/KestUpgrade.tar"));
        EXPECT_FALSE(Exists(kVolume + "/KestUpgrade.tar.gz"))
            << "the next boot finds no archive to take";
        ASSERT_EQ(kest::syncsim::FailSyncs(kVolume, 0), 0);
    }
}

TEST_F(DataStage, AMoveThatCannotSyncKeepsItsSource)
{
    // The package is on another volume: a move there is a copy, and the
    // source may go only once the copy is on the target's medium.
    struct Case {
        const char *what;
        bool archive;
        const char *logged;
    } cases[] = {
        {"the archive", true,
         "UPDTExecute(/bin/mv -f /volume2/upd@te/hda1.tgz /volume1/KestUpgrade.tar.gz) fail."},
        {"packages and index", false, "mv packages to /volume1/KestUpgradePackages fail."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != cases) {
            StartAgain();
        }
        MountTarget();
        if (!c.archive) {
            ASSERT_EQ(unlink((kWork + "/hda1.tgz").c_str()), 0);
        }
        const std::string archive = c.archive ? ReadFile(kWork + "/hda1.tgz") : "";
        ASSERT_EQ(kest::syncsim::FailSyncs(kVolume, EIO), 0);
        EXPECT_EQ(Stage(PackageKBForNeed(kVolumeKB * 2)), -1);
        ASSERT_EQ(kest::syncsim::FailSyncs(kVolume, 0), 0);
        EXPECT_TRUE(SyslogLike(LOG_ERR, std::string("stage_data.cpp:%d ") + c.logged));
        if (c.archive) {
            EXPECT_TRUE(ReadFile(kWork + "/hda1.tgz") == archive);
        }
        EXPECT_EQ(ReadFile(kWork + "/packages/extra/more.spk"), "package two");
        EXPECT_EQ(ReadFile(kWork + "/indexdb.tgz"), "index database");
        ExpectNothingStaged();
    }
}

TEST_F(DataStage, WhatAnEarlierRunStagedIsRemovedFirst)
{
    MountTarget();
    WriteFile(kVolume + "/KestUpgrade.tar", "an older root file system");
    WriteFile(kVolume + "/KestUpgradePackages/old.spk", "an older package");
    WriteFile(kVolume + "/KestUpgradeIndexdb.tgz", "an older index");

    ASSERT_EQ(Stage(PackageKBForNeed(kVolumeKB + 1)), 0);
    // Moved this time: the old decompressed archive would win at the next boot.
    EXPECT_FALSE(Exists(kVolume + "/KestUpgrade.tar"));
    EXPECT_TRUE(Exists(kVolume + "/KestUpgrade.tar.gz"));
    EXPECT_FALSE(Exists(kVolume + "/KestUpgradePackages/old.spk"));
    EXPECT_FALSE(Exists(kVolume + "/KestUpgradePackages/packages"));
    ExpectPackagesMoved();
}

TEST_F(DataStage, FailedMovesOfPackagesOnlyLog)
{
    // Room for the moved archive, not for the packages copied after it.
    MountTarget(1 << 20);
    WriteFile(kWork + "/packages/large.spk", SystemLikeBytes(2 << 20, 9));

    ASSERT_EQ(Stage(8), 0);
    EXPECT_TRUE(Exists(kVolume + "/KestUpgrade.tar.gz"));
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "stage_data.cpp:%d mv packages to /volume1/KestUpgradePackages fail."));
}

TEST_F(DataStage, ProgressFollowsTheDecompressedFileOncePerPoll)
{
    MountTarget();
    // A decompressor that takes its time: a third of the tar, then the rest
    // in two steps, a little over a second apart.
    InstallStandIn(UPDT_XZ_PROGRAM,
                   "tar=/tmp/root.tar; third=$(( $(stat -c %s $tar) / 3 ))\n"
                   "head -c $third $tar; sleep 1.2\n"
                   "head -c $(( 2 * third )) $tar | tail -c $third; sleep 1.2\n"
                   "tail -c +$(( 2 * third + 1 )) $tar\n");
    ProgressCapture progress;
    ASSERT_EQ(Stage(8, 1), 0);

    EXPECT_EQ(StandInCalls(),
              std::vector<std::string>{UPDT_XZ_PROGRAM " -cd " + kWork + "/hda1.tgz"});
    EXPECT_TRUE(ReadFile(kVolume + "/KestUpgrade.tar") == ReadFile("/tmp/root.tar"));
    std::vector<std::string> lines = progress.Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "C:70");
    int previous = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        ASSERT_EQ(lines[i].rfind("C:", 0), 0u) << lines[i];
        int value = std::stoi(lines[i].substr(2));
        EXPECT_GE(value, previous) << lines[i];
        EXPECT_LE(value, 46) << "no more than two thirds had been written: " << lines[i];
        previous = value;
    }
    EXPECT_GE(previous, 23);
}

TEST_F(DataStage, TheStageEndsAsSoonAsTheDecompressorHas)
{
    MountTarget();
    // Each wait for the decompressor lasts a minute here: a stage that
    // slept out its wait instead of waking at the child's end would have one
    // run out, however loaded the machine.
    const WaitsCounted counted;
    ASSERT_EQ(Stage(8, 1), 0);
    // A decompressor quicker than the stage's first look leaves nothing to
    // wait for (under the emulator, say).
    EXPECT_EQ(counted.RanOut(), 0) << "of " << counted.Waits() << " waits";
}

TEST_F(DataStage, ALostChildStatusFailsInsteadOfWaitingForever)
{
    MountTarget();
    // Another waiter of the process takes the decompressor's status while
    // the stage is held in its first progress write (a reader's full FIFO
    // in the progress file's place), so the stage can only find it gone.
    InstallStandIn(UPDT_XZ_PROGRAM, "echo $$ > /tmp/xz.pid\nsleep 0.5\n");
    unlink(UPDT_PROGRESS_FILE);
    ASSERT_EQ(mkfifo(UPDT_PROGRESS_FILE, 0644), 0);
    kest::core::UniqueFd reader(open(UPDT_PROGRESS_FILE, O_RDWR | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader.Valid());
    const std::string block(4096, 'x');
    while (write(reader.Get(), block.data(), block.size()) > 0) {
    }
    while (write(reader.Get(), "x", 1) > 0) {
    }
    std::thread reaper([&reader] {
        // Ten seconds for the decompressor to be there; without it the stage
        // is let go and the test fails on what it returns.
        std::string pid;
        for (int wait = 0; wait < 10000 && (pid.empty() || pid.back() != '\n'); ++wait) {
            usleep(1000);
            pid = Exists("/tmp/xz.pid") ? ReadFile("/tmp/xz.pid") : "";
        }
        if (!pid.empty() && pid.back() == '\n') {
            // Only the decompressor: the stage's other children are their callers'.
            int status = 0;
            waitpid(static_cast<pid_t>(std::stol(pid)), &status, 0);
        }
        char drained[4096];
        while (read(reader.Get(), drained, sizeof drained) > 0) {
        }
    });
    int result = Stage(8, 1);
    reaper.join();
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "stage_data.cpp:%d waitpid %d fail [No child processes]"));
    ExpectNothingStaged();
}

}  // namespace

namespace {

using kest::test::Appliance;
using Files = std::map<std::string, std::string>;
// The entries of the system partition's /.kest, each folder's regular files.
using Folders = std::map<std::string, Files>;

const Files kNewCopy = {{"VERSION", "new VERSION"},
                        {"rd.bin", "new rd.bin"},
                        {"updater", "new updater"},
                        {"zImage", "new zImage"}};
const Files kEarlierCopy = {{"VERSION", "an older VERSION"},
                            {"rd.bin", "an older ramdisk"},
                            {"updater", "an older updater"},
                            {"zImage", "an older kernel"}};
const std::string kView = "/.sandbox/system-view";

// The package's four files for a system migration, on a RAID model's
// system partition.
class SystemMigrationCopy : public testing::Test {
protected:
    void SetUp() override
    {
        appliance_ = std::make_unique<Appliance>(MakeSampleUpgrade(false).model);
        for (const auto &[name, content] : kNewCopy) {
            WriteFile(kWork + "/" + name, content);
        }
    }

    // The system partition mounted for the body, as the copy finds it.
    template <typename Body>
    void OnSystemPartition(Body body)
    {
        kest::sandbox::MakeDirs(kView);
        ASSERT_EQ(mount(kSystemPartition, kView.c_str(), "ext4", 0, nullptr), 0);
        body(kView);
        ASSERT_EQ(umount(kView.c_str()), 0);
    }

    // /.kest laid out afresh with these folders.
    void Lay(const Folders &folders)
    {
        OnSystemPartition([&](const std::string &root) {
            kest::sandbox::RunProgram({"/bin/rm", "-rf", root + "/.kest"});
            kest::sandbox::MakeDirs(root + "/.kest");
            for (const auto &[folder, files] : folders) {
                kest::sandbox::MakeDirs(root + "/.kest/" + folder);
                for (const auto &[name, content] : files) {
                    WriteFile(root + "/.kest/" + folder + "/" + name, content);
                }
            }
        });
    }

    Folders KestFolders()
    {
        Folders folders;
        OnSystemPartition([&](const std::string &root) {
            for (const auto &[path, entry] : ReadFileTree(root + "/.kest", "@")) {
                const std::string inside = path.substr(2);
                const size_t slash = inside.find('/');
                if (slash == std::string::npos) {
                    folders[inside];
                } else if (entry.kind == TreeEntry::kFile) {
                    folders[inside.substr(0, slash)][inside.substr(slash + 1)] = entry.content;
                }
            }
        });
        return folders;
    }

    std::unique_ptr<Appliance> appliance_;
};

TEST_F(SystemMigrationCopy, ReplacesTheFolderWithThePackagesFiles)
{
    Lay({{"patch", {{"zImage", "an older kernel"}, {"leftover", "of an older copy"}}}});

    UPDTBackupSystemPatch(kWork.c_str());
    EXPECT_EQ(appliance_->SystemPartitionFiles(UPDT_SYSTEM_PATCH_DIR), kNewCopy);
    EXPECT_EQ(KestFolders(), (Folders{{"patch", kNewCopy}})) << "nothing left beside it";
    EXPECT_TRUE(
        SyslogLike(LOG_ERR,
                   "backup_system_patch.cpp:%d successfully backup image for System Migration "
                   "in path (/tmpRoot/.kest/patch)."));
    EXPECT_FALSE(IsMountPoint(UPDT_SCRATCH_ROOT));
}

TEST_F(SystemMigrationCopy, AFailedCopyKeepsTheEarlierOne)
{
    // The new copy is made beside the earlier one and takes its place only
    // whole, on the medium and read back as the package's files; what a cut
    // run left is settled first.
    enum Fault { kFileMissing, kSyncFails, kCopyAltered };
    struct Case {
        const char *what;
        Folders before;
        Fault fault;
        Folders after;
        const char *logged;
    };
    const char *const kept =
        "backup_system_patch.cpp:%d the earlier copy in "
        "/tmpRoot/.kest/patch is kept";
    const Case cases[] = {
        {"a file of the package is missing",
         {{"patch", kEarlierCopy}},
         kFileMissing,
         {{"patch", kEarlierCopy}},
         kept},
        {"the system partition cannot sync",
         {{"patch", kEarlierCopy}},
         kSyncFails,
         {{"patch", kEarlierCopy}},
         kept},
        {"cp ends well with one byte of a copy not the file's",
         {{"patch", kEarlierCopy}},
         kCopyAltered,
         {{"patch", kEarlierCopy}},
         kept},
        {"a cut left the earlier copy aside and a new one half made",
         {{"patch.old", kEarlierCopy}, {"patch.new", {{"zImage", "new"}}}},
         kFileMissing,
         {{"patch", kEarlierCopy}},
         kept},
        {"no earlier copy",
         {},
         kFileMissing,
         {},
         "backup_system_patch.cpp:%d /tmpRoot/.kest/patch holds no copy for System Migration "
         "now"},
    };
    const std::string realCp = "/.sandbox/cp.real";
    WriteFile(realCp, ReadFile("/bin/cp"), 0755);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Lay(c.before);
        if (c.fault == kSyncFails) {
            ASSERT_EQ(kest::syncsim::FailSyncs(kSystemPartition, EIO), 0);
        } else if (c.fault == kCopyAltered) {
            // The same size, so that only the bytes tell.
            InstallStandIn("/bin/cp", realCp + " \"$@\" || exit\n" +
                                          "case \"$2\" in */rd.bin) printf X | /bin/dd "
                                          "of=\"$3/rd.bin\" conv=notrunc status=none ;; esac\n");
        } else {
            unlink((kWork + "/updater").c_str());
        }

        UPDTBackupSystemPatch(kWork.c_str());

        ASSERT_EQ(kest::syncsim::FailSyncs(kSystemPartition, 0), 0);
        WriteFile("/bin/cp", ReadFile(realCp), 0755);
        WriteFile(kWork + "/updater", kNewCopy.at("updater"));
        EXPECT_EQ(KestFolders(), c.after);
        EXPECT_TRUE(SyslogLike(
            LOG_ERR, "backup_system_patch.cpp:%d fail to back up image to /tmpRoot/.kest/patch"));
        EXPECT_TRUE(SyslogLike(LOG_ERR, c.logged));
        EXPECT_FALSE(IsMountPoint(UPDT_SCRATCH_ROOT));
    }
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "backup_system_patch.cpp:%d can't stat file " + kWork + "/updater"));
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "backup_system_patch.cpp:%d /tmpRoot/.kest/patch.new/rd.bin "
                           "is not what " +
                               kWork + "/rd.bin holds"));
}

TEST_F(SystemMigrationCopy, ACutInAnyStepLeavesTheEarlierCopyOrTheNewOneWhole)
{
    // Each program run of the copy in turn is cut (a copy in its middle):
    // the partition then holds the earlier copy or the new one, whole, and
    // the next run puts the new one in its place with nothing left beside.
    InstallCuttingPrograms({"/bin/cp", "/bin/rm", "/bin/mkdir"});
    auto copy = [] {
        UPDTBackupSystemPatch(kWork.c_str());
        return 0;
    };
    Lay({{"patch", kEarlierCopy}});
    ASSERT_EQ(RunCutAt(0, copy), 0);
    const unsigned runs = CuttingProgramRuns();
    ASSERT_GE(runs, 6u) << "the folder made, four copies, the earlier one removed";

    size_t earlier = 0, fresh = 0;
    for (unsigned cut = 1; cut <= runs; ++cut) {
        SCOPED_TRACE("cut in program run " + std::to_string(cut));
        Lay({{"patch", kEarlierCopy}});
        ASSERT_TRUE(WIFSIGNALED(RunCutAt(cut, copy)));
        umount2(UPDT_SCRATCH_ROOT, MNT_DETACH);

        Files left = KestFolders()["patch"];
        EXPECT_TRUE(left == kEarlierCopy || left == kNewCopy) << left.size() << " files";
        earlier += left == kEarlierCopy;
        fresh += left == kNewCopy;

        EXPECT_EQ(RunCutAt(0, copy), 0);
        EXPECT_EQ(KestFolders(), (Folders{{"patch", kNewCopy}}));
    }
    EXPECT_GT(earlier, 0u);
    EXPECT_GT(fresh, 0u) << "no cut fell after the new copy took its place";
}

TEST_F(SystemMigrationCopy, WithoutRoomForBothTheEarlierCopyGoesFirst)
{
    // A system partition with room for the new copy only once the earlier
    // one is gone is written as ever: the earlier one removed first. Where
    // even that is not enough the copy fails and the earlier one stays.
    struct Case {
        const char *what;
        size_t fileBytes;   // each of the new copy's four files
        uint64_t leftFree;  // 0: the partition as made
        bool copied;
        bool removedFirst;
    };
    const Case cases[] = {
        {"room for both", 1u << 20, 0, true, false},
        {"room for the new copy in place of the earlier one", 1u << 20, 2560u << 10, true, true},
        {"no room for the new copy even then", 2u << 20, 2560u << 10, false, false},
    };
    const std::string removedFirst =
        "backup_system_patch.cpp:%d /tmpRoot has no room for a new "
        "copy beside the earlier one: the earlier one is removed "
        "first";
    Files earlierCopy;
    for (const auto &[name, content] : kNewCopy) {
        earlierCopy[name] = ImageBytes(1u << 20, 7);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Files fresh;
        for (const auto &[name, content] : kNewCopy) {
            fresh[name] = ImageBytes(c.fileBytes, 9);
            WriteFile(kWork + "/" + name, fresh[name]);
        }
        Lay({{"patch", earlierCopy}});
        OnSystemPartition([&](const std::string &root) {
            // Taken whatever blocks the file system keeps for root.
            struct statvfs fs;
            ASSERT_EQ(statvfs(root.c_str(), &fs), 0);
            uint64_t free = static_cast<uint64_t>(fs.f_bfree) * fs.f_frsize;
            if (c.leftFree != 0) {
                int fd = open((root + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                ASSERT_GE(fd, 0);
                EXPECT_EQ(fallocate(fd, 0, 0, static_cast<off_t>(free - c.leftFree)), 0);
                close(fd);
            }
        });
        std::vector<SyslogRecord> logged = SyslogRecords();
        const size_t before = logged.size();

        UPDTBackupSystemPatch(kWork.c_str());

        EXPECT_TRUE(KestFolders() == (Folders{{"patch", c.copied ? fresh : earlierCopy}}));
        logged = SyslogRecords();
        logged.erase(logged.begin(), logged.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(AnyLike(logged, LOG_ERR, removedFirst), c.removedFirst);
        OnSystemPartition([](const std::string &root) { unlink((root + "/filler").c_str()); });
    }
}

TEST_F(SystemMigrationCopy, OnAKernelThatCannotExchangeTwoFoldersTheEarlierOneIsMovedAsideFirst)
{
    Lay({{"patch", kEarlierCopy}});
    std::string ran = RunInChild([] {
        if (!WithoutSystemCalls({SYS_renameat2})) {
            return std::string("no filter");
        }
        UPDTBackupSystemPatch(kWork.c_str());
        return std::string("copied");
    });
    if (ran == "no filter") {
        GTEST_SKIP() << "no system-call filter here (qemu-user refuses one): the fallback is left "
                        "untried";
    }
    EXPECT_EQ(KestFolders(), (Folders{{"patch", kNewCopy}}));
}

TEST_F(SystemMigrationCopy, WithoutTheSystemPartitionNothingIsCopied)
{
    appliance_.reset();
    // The node would name whatever loop device another test attaches next
    // under the same number.
    unlink(kSystemPartition);
    UPDTBackupSystemPatch(kWork.c_str());
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "backup_system_patch.cpp:%d fail to mount root partition at /tmpRoot"));
    EXPECT_FALSE(IsMountPoint(UPDT_SCRATCH_ROOT));
}

}  // namespace
