// Whole upgrades: the updater program on a simulated appliance of either boot
// variant with a generated package, one case per fresh sandbox. Every way a
// run can end has a case here: its exit status, the progress file as the run
// leaves it, the history's last line, the boot media and "b@ckup".

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include "plat_flash_sim.h"
#include "sandbox/run_program.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/appliance/semaphore_peer.h"
#include "support/updater/appliance_model.h"
#include "support/updater/boot_partition.h"
#include "support/updater/progress_capture.h"
#include "support/stand-ins/standin_dd.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/target_program.h"
#include "updater/sandboxed/updater_fixture.h"
#include "updt_boot.h"

using namespace kest::test;

namespace {

const std::string kPackage = "/volume1/upd@te";
const std::string kUpdater = kPackage + "/updater";
const std::string kBackup = kPackage + "/b@ckup";
// Where the updater is started from.
const std::string kStart = "/tmp/start";
// A second volume of an exact size, for cases that name it as the target.
const std::string kSmallVolume = "/volume2";
constexpr uint64_t kSmallVolumeBytes = 24 << 20;

enum class Boot { New, Old, Any };          // the boot images afterwards
enum class Staged { Tar, TarGz, Nothing };  // on the target volume

// One upgrade: what the case changes, then how it must end.
struct Scenario {
    SampleUpgrade sample = MakeSampleUpgrade(false, 1 << 20);
    PackageSizes sizes;
    std::string target = "/volume1";
    std::vector<std::string> args;
    std::string name = kUpdater;  // argv[0]
    std::string shell;            // bash commands run before the updater, in its process
    Rights rights = Rights::Root;
    std::vector<kest::flashsim::Fault> faults;  // before the flash buffer's own knob
    std::function<void()> afterRun;             // undoes what the case broke
};

struct Case {
    const char *name;
    bool usb;
    std::function<void(Scenario &)> before;  // on the model and the package to build
    std::function<void(Scenario &)> after;   // on the built appliance and package
    int status;
    // The progress file as the run leaves it: each line is written over the
    // start of the one before, so a shorter last line keeps the blanks of a
    // longer one. A case that captures the lines compares the last of them.
    const char *progress;
    const char *historyTail;
    const char *message;  // "" when none is left
    Boot boot;
    Staged staged;
    bool backupKept;
    bool rolledBack;  // the run put, or tried to put, the old boot images back
    // The progress lines in order; given, the run's lines are captured.
    std::function<void(const std::vector<std::string> &progress)> lines = nullptr;
    std::function<void()> check = nullptr;
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

void Nothing(Scenario &) {}

std::string HistoryTail()
{
    std::vector<std::string> lines = Lines(ReadFile("/var/log/kestupdate.log"));
    if (lines.empty()) {
        return "";
    }
    size_t tab = lines.back().find('\t');
    return tab == std::string::npos ? lines.back() : lines.back().substr(tab + 1);
}

void SetVersionKey(Scenario &s, const std::string &key, const std::string &value)
{
    auto keys = PackageVersionKeys(s.sample.package.release, s.sizes);
    for (auto &pair : keys) {
        if (pair.first == key) {
            pair.second = value;
        }
    }
    WriteSettings(kPackage + "/VERSION", keys);
}

// The smaller volume as the target, with the stated packages size making
// the stage need `slack` KB more than the volume has free.
std::function<void(Scenario &)> RoomOnSmallVolume(int64_t slack)
{
    return [slack](Scenario &s) {
        MountVolume(kSmallVolume, kSmallVolumeBytes);
        s.target = kSmallVolume;
        s.args = {"-v", kSmallVolume};
        int64_t freeKB = kSmallVolumeBytes / 1024;
        SetVersionKey(s, "packageextractsize",
                      std::to_string(freeKB - 10240 - s.sizes.extract - s.sizes.indexdb + slack));
    };
}

std::function<void(Scenario &)> FlashFaults(std::vector<kest::flashsim::Fault> faults)
{
    return [faults](Scenario &s) { s.faults.insert(s.faults.end(), faults.begin(), faults.end()); };
}

// The ramdisk partition cannot be erased in any of the three attempts.
const std::vector<kest::flashsim::Fault> kWriteFails = {
    {"erase", "/dev/mtd2", 1, EIO}, {"erase", "/dev/mtd2", 2, EIO}, {"erase", "/dev/mtd2", 3, EIO}};

void CorruptArchive(Scenario &s)
{
    std::string archive = ReadFile(kPackage + "/hda1.tgz");
    archive[archive.size() / 2] ^= 0x55;
    WriteFile(kPackage + "/hda1.tgz", archive);
    s.args = {"-x"};
}

void SameBuild(Scenario &s)
{
    s.sample.package.release.build = 3202;
}

void NoSuchProgramDirectory(Scenario &s)
{
    s.name = "/no/such/dir/updater";
}

// The start directory grants its owner everything but reading it.
void UnreadableStart(Scenario &s)
{
    ASSERT_EQ(chmod(kStart.c_str(), 0300), 0);
    s.rights = Rights::OwnerOnly;
}

// The package's boot-loader script takes the start directory away from
// the run.
void StartLostOnTheWay(Scenario &s)
{
    s.sample.package.bootScript = "chmod 0 " + kStart + "\n";
    s.rights = Rights::OwnerOnly;
}

// No shell can be started for the boot-loader script; a repair run starts
// no other program before it.
void NoShellForTheScript(Scenario &s)
{
    s.sample.package.bootScript = "exit 0\n";
    s.args = {"-r", "/volume1"};
}
void ShellCannotRun(Scenario &s)
{
    ASSERT_EQ(chmod("/bin/sh", 0644), 0);
    s.afterRun = [] { chmod("/bin/sh", 0755); };
}

// The boot device cannot be mounted: it is not there while the updater runs.
void BootDeviceAway(Scenario &s)
{
    ASSERT_EQ(rename("/dev/kestboot2", "/dev/kestboot2.away"), 0);
    s.afterRun = [] { rename("/dev/kestboot2.away", "/dev/kestboot2"); };
}

const char kVersionWithoutBuild[] = "majorversion=\"4\"\nminorversion=\"1\"\nbuildphase=\"0\"\n";

void MigrationVersionUnreadable(Scenario &s)
{
    WriteFile("/etc.defaults/VERSION", kVersionWithoutBuild);
    s.args = {"-r", "/volume1"};
}

// The install reads the running system's version too: the file loses its
// build only once the images are in, when the partition is synced.
void MigrationVersionLostAfterTheInstall(Scenario &s)
{
    InstallStandIn("/bin/sync",
                   std::string("printf '") + kVersionWithoutBuild + "' > /etc.defaults/VERSION\n");
    s.args = {"-r", "/volume1"};
}

// The first line of the package's list that names the file gets another CRC.
void WrongChecksumFor(const std::string &file)
{
    std::vector<std::string> lines = Lines(ReadFile(kPackage + "/checksum.kest"));
    std::string text;
    bool changed = false;
    for (std::string &line : lines) {
        if (!changed && line.find(" " + file + " ") != std::string::npos) {
            line = "1" + line.substr(line.find(' '));
            changed = true;
        }
        text += line + "\n";
    }
    ASSERT_TRUE(changed);
    WriteFile(kPackage + "/checksum.kest", text);
}

// The package's list without the lines that name the file.
void NoChecksumFor(const std::string &file)
{
    std::string text;
    for (const std::string &line : Lines(ReadFile(kPackage + "/checksum.kest"))) {
        if (line.find(" " + file + " ") == std::string::npos) {
            text += line + "\n";
        }
    }
    WriteFile(kPackage + "/checksum.kest", text);
}

// A successful run's lines: these first, the boot images up to P 100, then
// C 0, the decompression, and the end of the stage and the report.
void ExpectStages(const std::vector<std::string> &progress, const std::vector<std::string> &first)
{
    ASSERT_GT(progress.size(), first.size() + 5);
    EXPECT_EQ(std::vector<std::string>(progress.begin(), progress.begin() + first.size()), first);
    auto boot = std::find(progress.rbegin(), progress.rend(), "P:100");
    ASSERT_NE(boot, progress.rend());
    EXPECT_EQ(*(boot - 1), "C:0");
    EXPECT_EQ(std::vector<std::string>(progress.end() - 4, progress.end()),
              (std::vector<std::string>{"C:70", "C:100", "R:0", "R:0"}));
}

void NoAnalysis(const std::vector<std::string> &progress)
{
    EXPECT_EQ(std::count(progress.begin(), progress.end(), "A:100"), 0);
}

const char kDone[] = "Congratulation!! The update has been completed!!";
const char kReboot[] = "extramsg=\"Please reboot the system and upgrade immediately.\"\n";

// The runs that end at a failure, one for every route the road can take,
// and a few that succeed in their own way.
const Case kCases[] = {
    // Ends that succeed.
    {"SuccessOnTheFlash", false, Nothing, Nothing, 0, "R:0", kDone, "", Boot::New, Staged::Tar,
     false, false,
     [](const std::vector<std::string> &progress) {
         ExpectStages(progress, {"A:0", "A:10", "A:100", "P:0", "P:10", "P:20", "P:30", "P:35",
                                 "P:40", "P:45", "P:50", "P:55", "P:60"});
     }},
    {"SuccessOnTheBootPartition", true, Nothing, Nothing, 0, "R:0", kDone, "", Boot::New,
     Staged::Tar, false, false,
     [](const std::vector<std::string> &progress) {
         ExpectStages(progress, {"A:0", "A:10", "A:100", "P:0", "P:10", "P:30", "P:40", "P:60",
                                 "P:70", "P:80", "P:100"});
     }},
    {"DecompressedWhenTheVolumeHasJustRoom", false, Nothing, RoomOnSmallVolume(0), 0,
     "R:0:        ", kDone, "", Boot::New, Staged::Tar, false, false},
    {"MovedWhenTheVolumeLacksOneKB", false, Nothing, RoomOnSmallVolume(1), 0, "R:0:        ", kDone,
     "", Boot::New, Staged::TarGz, false, false},
    {"GroupUpdateWritesOnlyTheBootImages", false, Nothing, [](Scenario &s) { s.args = {"-g"}; }, 0,
     "R:0", kDone, "", Boot::New, Staged::Nothing, false, false,
     [](const std::vector<std::string> &progress) {
         NoAnalysis(progress);
         EXPECT_EQ(std::count(progress.begin(), progress.end(), "P:30"), 0) << "no backup";
     }},
    {"RepairWritesTheBootImagesAndMigrates", false, Nothing,
     [](Scenario &s) {
         s.args = {"-r", "/volume1"};
     },
     0, "R:0", kDone, "", Boot::New, Staged::Nothing, false, false, NoAnalysis},
    {"BareNameTakesUpdateOnTheVolume", false, Nothing, [](Scenario &s) { s.name = "updater"; }, 0,
     "R:0:        ", kDone, "", Boot::New, Staged::Tar, false, false},
    {"BootLoaderScriptRunsWhateverItReturns", false,
     [](Scenario &s) { s.sample.package.bootScript = "echo ran > /tmp/uboot.ran\nexit 3\n"; },
     Nothing, 0, "R:0:        ", kDone, "", Boot::New, Staged::Tar, false, false, nullptr,
     [] {
         EXPECT_EQ(ReadFile("/tmp/uboot.ran"), "ran\n");
         EXPECT_TRUE(
             SyslogLike(LOG_ERR,
                        "redboot_upd_check_and_apply.cpp:%d KESTRedBootUpdCheckAndApply(%d): "
                        "/bin/sh uboot_do_upd.sh returned 3"));
     }},
    // Ignored SIGCHLD is inherited; the updater must still see its children end.
    {"StartedWithChildSignalsIgnored", false, Nothing,
     [](Scenario &s) { s.shell = "trap '' CHLD"; }, 0, "R:0:        ", kDone, "", Boot::New,
     Staged::Tar, false, false},

    // The start directory cannot be opened: nothing is taken yet.
    {"StartDirectoryUnreadableOnTheFlash", false, Nothing, UnreadableStart, 1, "A:-1:      ",
     "Failed to accomplish the update! (errno = 1)", "", Boot::Old, Staged::Nothing, true, false},
    {"StartDirectoryUnreadableOnTheBootPartition", true, Nothing, UnreadableStart, 1, "A:-1:      ",
     "Failed to accomplish the update! (errno = 1)", "", Boot::Old, Staged::Nothing, true, false},
    {"ProgramDirectoryMissingOnTheFlash", false, Nothing, NoSuchProgramDirectory, 3, "A:-3:      ",
     "Failed to accomplish the update! (errno = 3)", "", Boot::Old, Staged::Nothing, true, false},
    {"ProgramDirectoryMissingOnTheBootPartition", true, Nothing, NoSuchProgramDirectory, 3,
     "A:-3:      ", "Failed to accomplish the update! (errno = 3)", "", Boot::Old, Staged::Nothing,
     true, false},

    // The analysis refuses the package.
    {"SameBuildOnTheFlash", false, SameBuild, Nothing, 10, "A:-10:      ",
     "Failed to accomplish the update! (errno = 10)", "", Boot::Old, Staged::Nothing, true, false},
    {"SameBuildOnTheBootPartition", true, SameBuild, Nothing, 10, "A:-10:      ",
     "Failed to accomplish the update! (errno = 10)", "", Boot::Old, Staged::Nothing, true, false},
    {"OtherModel", false, [](Scenario &s) { s.sample.package.release.unique = "KS-212"; }, Nothing,
     12, "A:-12:      ", "Failed to accomplish the update! (errno = 12)", "", Boot::Old,
     Staged::Nothing, true, false},
    {"OldInstalledVersion", false,
     [](Scenario &s) {
         s.sample.model.release.major = 3;
         s.sample.model.release.minor = 99;
     },
     Nothing, 20, "A:-20:      ", "Failed to accomplish the update! (errno = 20)",
     "extramsg=\"Please upgrade to VXM 4.0 first.\"\n", Boot::Old, Staged::Nothing, true, false},
    {"UnreadableVersion", false, Nothing,
     [](Scenario &) { ASSERT_EQ(chmod((kPackage + "/VERSION").c_str(), 0200), 0); }, 7,
     "A:-7:      ", "Failed to accomplish the update! (errno = 7)", "", Boot::Old, Staged::Nothing,
     true, false},
    {"NoRoomForThePackages", false, Nothing,
     [](Scenario &s) { SetVersionKey(s, "packageextractsize", "100000000"); }, 16,
     "A:-16:      ", "Failed to accomplish the update! (errno = 16)",
     "extramsg=\"Insufficient capacity for update. Please make sure the volume has at least 195313.00 MB "
     "available.\"\n",
     Boot::Old, Staged::Nothing, true, false},

    // The flash driver's buffer.
    {"FlashBufferRefusedOnTheFlash", false, Nothing,
     FlashFaults({{"buffer-alloc", "-", 1, ENOMEM}}), 23,
     "A:-23:      ", "Failed to accomplish the update! (errno = 23)", kReboot, Boot::Old,
     Staged::Nothing, true, false},
    {"FlashBufferRefusedOnTheBootPartition", true, Nothing,
     FlashFaults({{"buffer-alloc", "-", 1, ENOMEM}}), 23,
     "A:-23:      ", "Failed to accomplish the update! (errno = 23)", kReboot, Boot::Old,
     Staged::Nothing, true, false},

    // The boot-loader script cannot be started.
    {"BootLoaderScriptNotStartedOnTheFlash", false, NoShellForTheScript, ShellCannotRun, 19,
     "P:-19:      ", "Failed to accomplish the update! (errno = 19)", "", Boot::Old,
     Staged::Nothing, true, false},
    {"BootLoaderScriptNotStartedOnTheBootPartition", true, NoShellForTheScript, ShellCannotRun, 19,
     "P:-19:      ", "Failed to accomplish the update! (errno = 19)", "", Boot::Old,
     Staged::Nothing, true, false},

    // The boot flash.
    {"FlashDirectoryUnread", false, Nothing, FlashFaults({{"read", "/dev/mtd5", 1, EIO}}), 18,
     "P:-18:      ", "Failed to accomplish the update! (errno = 18)", "", Boot::Old,
     Staged::Nothing, true, false},
    {"FlashNotPlanned", false, Nothing, FlashFaults({{"getinfo", "/dev/mtd5", 1, EIO}}), 19,
     "P:-19:      ", "Failed to accomplish the update! (errno = 19)", "", Boot::Old,
     Staged::Nothing, true, false},
    {"FlashNotBackedUp", false, Nothing,
     [](Scenario &) {
         SetDdFaults({{DdFault::Short, 2}});
     },
     15, "P:-15:      ", "Failed to accomplish the update! (errno = 15)", "", Boot::Old,
     Staged::Nothing, true, false},
    {"FailedFlashWriteIsRolledBack", false, Nothing, FlashFaults(kWriteFails), 20, "P:-20:      ",
     "Failed to accomplish the update! (errno = 20)", "", Boot::Old, Staged::Nothing, false, true},
    {"FailedRollbackKeepsTheBackup", false, Nothing,
     [](Scenario &s) {
         FlashFaults(kWriteFails)(s);
         FlashFaults({{"erase", "/dev/mtd2", 4, EIO}})(s);
     },
     20, "P:-20:      ", "Failed to accomplish the update! (errno = 20)", "", Boot::Any,
     Staged::Nothing, true, true, nullptr,
     [] {
         EXPECT_TRUE(SyslogLike(LOG_ERR, "upgrade.cpp:%d UPDTRollBack() fail"));
         EXPECT_TRUE(
             SyslogLike(LOG_ERR, "upgrade.cpp:%d the old boot flash is kept in " + kBackup));
     }},
    {"GroupUpdateIsNotRolledBack", false, Nothing,
     [](Scenario &s) {
         s.args = {"-g"};
         FlashFaults(kWriteFails)(s);
     },
     20, "P:-20:      ", "Failed to accomplish the update! (errno = 20)", "", Boot::Any,
     Staged::Nothing, false, false, nullptr,
     [] {
         // The kernel, written before the ramdisk failed, stays new.
         const std::string kernel = MakeSampleUpgrade(false).package.images.at("zImage");
         EXPECT_TRUE(ReadFlash().Device("/dev/mtd1").substr(0, kernel.size()) == kernel);
     }},

    // The boot partition.
    {"BootPartitionNotTaken", true, Nothing, BootDeviceAway, 21,
     "P:-21:      ", "Failed to accomplish the update! (errno = 21)",
     "extramsg=\"The boot partition cannot be mounted. Please reboot the system and upgrade "
     "again.\"\n",
     Boot::Old, Staged::Nothing, true, false},
    {"BootPartitionLacksAnImage", true,
     [](Scenario &s) { s.sample.package.images.erase("rd.bin"); }, Nothing, 19, "P:-19:      ",
     "Failed to accomplish the update! (errno = 19)", "", Boot::Old, Staged::Nothing, true, false},
    {"BootPartitionNotBackedUp", true,
     [](Scenario &s) { s.sample.model.bootFiles.erase("zImage"); }, Nothing, 15, "P:-15:      ",
     "Failed to accomplish the update! (errno = 15)", "", Boot::Old, Staged::Nothing, true, false},
    {"BootPartitionNotInstalled", true, Nothing, [](Scenario &) { NoChecksumFor("vendor"); }, 16,
     "P:-16:      ", "Failed to accomplish the update! (errno = 16)", "", Boot::Old,
     Staged::Nothing, true, false},
    {"BootPartitionNotVerified", true, Nothing, [](Scenario &) { WrongChecksumFor("zImage"); }, 21,
     "P:-21:      ", "Failed to accomplish the update! (errno = 21)", "", Boot::Old,
     Staged::Nothing, false, true, nullptr,
     [] {
         EXPECT_TRUE(
             SyslogLike(LOG_ERR, "patch_boot_partition.cpp:%d failed to verify images, retry 4"));
     }},

    // The data stage: the boot images go back.
    {"CorruptArchiveOnTheFlash", false, Nothing, CorruptArchive, 26, "C:-26:      ",
     "Failed to accomplish the update! (errno = 26)", "", Boot::Old, Staged::Nothing, false, true},
    {"CorruptArchiveOnTheBootPartition", true, Nothing, CorruptArchive, 26, "C:-26:      ",
     "Failed to accomplish the update! (errno = 26)", "", Boot::Old, Staged::Nothing, false, true},

    // No previous build to migrate from: the upgrade is done all the same.
    {"MigrationWithoutPreviousBuildOnTheFlash", false, Nothing, MigrationVersionUnreadable, 0,
     "C:0:        ", "Start of the update...", "", Boot::New, Staged::Nothing, false, false,
     nullptr, [] { EXPECT_FALSE(SyslogLike(LOG_ERR, std::string("upgrade.cpp:%d ") + kDone)); }},
    {"MigrationWithoutPreviousBuildOnTheBootPartition", true, Nothing,
     MigrationVersionLostAfterTheInstall, 0, "C:0:        ", "Start of the update...", "",
     Boot::New, Staged::Nothing, false, false, nullptr,
     [] { EXPECT_FALSE(SyslogLike(LOG_ERR, std::string("upgrade.cpp:%d ") + kDone)); }},

    // What the release turns a finished run into.
    {"FlashBufferNotFreedOnTheFlash", false, Nothing,
     FlashFaults({{"buffer-free", "-", 1, ENOMEM}}), 23,
     "R:-23:      ", "Failed to accomplish the update! (errno = 23)", kReboot, Boot::New,
     Staged::Tar, false, false},
    {"FlashBufferNotFreedOnTheBootPartition", true, Nothing,
     FlashFaults({{"buffer-free", "-", 1, ENOMEM}}), 23,
     "R:-23:      ", "Failed to accomplish the update! (errno = 23)", kReboot, Boot::New,
     Staged::Tar, false, false},
    {"StartDirectoryLostOnTheFlash", false, StartLostOnTheWay, Nothing, 2, "R:-2:       ",
     "Failed to accomplish the update! (errno = 2)", "", Boot::New, Staged::Tar, false, false},
    {"StartDirectoryLostOnTheBootPartition", true, StartLostOnTheWay, Nothing, 2, "R:-2:       ",
     "Failed to accomplish the update! (errno = 2)", "", Boot::New, Staged::Tar, false, false},
};

// The buffer call is there and works unless a case says otherwise; every
// buffer a run was given it gives back.
void ExpectBufferGivenBack(const std::vector<kest::flashsim::Fault> &faults)
{
    bool refused =
        std::any_of(faults.begin(), faults.end(), [](const kest::flashsim::Fault &fault) {
            return fault.op == "buffer-alloc" && fault.error != 0;
        });
    size_t allocated = 0;
    size_t freed = 0;
    for (const auto &op : kest::flashsim::Journal("/dev")) {
        allocated += op.op == "buffer-alloc" && !refused;
        freed += op.op == "buffer-free";
    }
    EXPECT_EQ(freed, allocated) << "the flash driver's buffer";
}

class Upgrade : public testing::TestWithParam<Case> {};

TEST_P(Upgrade, EndsAsItMust)
{
    const Case &c = GetParam();
    Scenario s;
    s.sample = MakeSampleUpgrade(c.usb, 1 << 20);
    // On the boot partition, five rounds of verification would wait 25 s.
    s.sample.package.updater = c.usb ? UPDATER_NO_PAUSE_PROGRAM : UPDATER_PROGRAM;
    c.before(s);
    MountVolume("/volume1", 128 << 20);
    Appliance appliance(s.sample.model);
    InstallDdStandIn();
    s.sizes = BuildUpgradePackage(kPackage, s.sample.package);
    // An earlier run's backup that never got complete: a run that ends
    // before the boot images leaves it, one that may have written them
    // replaces or removes it.
    WriteFile(kBackup + "/mtd_RedBoot", "cut short");
    kest::sandbox::MakeDirs(kStart);
    const std::string archive = ReadFile(kPackage + "/hda1.tgz");
    FlashState flashBefore;
    std::map<std::string, std::string> bootBefore;
    if (c.usb) {
        bootBefore = appliance.Boot()->Files();
    } else {
        flashBefore = ReadFlash();
    }
    c.after(s);
    std::vector<kest::flashsim::Fault> faults = s.faults;
    faults.push_back({"buffer-alloc", "-", 1, 0});
    ASSERT_EQ(kest::flashsim::SetFaults("/dev", faults), 0);

    std::unique_ptr<ProgressCapture> capture;
    if (c.lines) {
        capture = std::make_unique<ProgressCapture>();
    }
    ProgramRun run;
    if (s.shell.empty()) {
        run = LaunchAs(kUpdater, s.name, s.args, kStart, s.rights);
    } else {
        run = LaunchAs("/bin/bash", "bash",
                       {"-c", s.shell + "; exec " + kest::test::ShellProgram(kUpdater)}, kStart,
                       s.rights);
    }
    if (s.afterRun) {
        s.afterRun();
    }

    EXPECT_EQ(run.status, c.status);
    if (capture) {
        std::vector<std::string> progress = capture->Lines();
        ASSERT_FALSE(progress.empty());
        const std::string file = c.progress;
        EXPECT_EQ(progress.back(), file.substr(0, file.find(':', 2)));
        c.lines(progress);
    } else {
        EXPECT_EQ(Progress(), c.progress);
    }
    EXPECT_EQ(HistoryTail(), c.historyTail);
    EXPECT_EQ(Message(), c.message);

    // The boot images, byte for byte.
    if (c.usb) {
        std::map<std::string, std::string> files = appliance.Boot()->Files();
        if (c.boot == Boot::Old) {
            EXPECT_TRUE(files == bootBefore)
                << "the boot partition is as it was, checksum list and all";
        } else if (c.boot == Boot::New) {
            for (const char *name : {"zImage", "rd.bin", "vendor"}) {
                EXPECT_TRUE(files[name] == s.sample.package.images.at(name)) << name;
            }
        }
    } else if (c.boot == Boot::Old) {
        FlashState after = ReadFlash();
        EXPECT_TRUE(after.Image() == flashBefore.Image()) << "the flash is as it was";
        EXPECT_EQ(after.directory, flashBefore.directory);
    } else if (c.boot == Boot::New) {
        FlashState after = ReadFlash();
        for (const auto &[file, device] : std::vector<std::pair<std::string, std::string>>{
                 {"zImage", "/dev/mtd1"}, {"rd.bin", "/dev/mtd2"}, {"vendor", "/dev/mtd3"}}) {
            const std::string &image = s.sample.package.images.at(file);
            EXPECT_TRUE(after.Device(device).substr(0, image.size()) == image) << file;
        }
        EXPECT_TRUE(after.Device("/dev/mtd0") == flashBefore.Device("/dev/mtd0"))
            << "the same boot loader";
    }
    if (!c.usb) {
        EXPECT_EQ(FlashViolations(), std::vector<std::string>{});
    }
    EXPECT_EQ(Exists(kBackup), c.backupKept);
    EXPECT_EQ(SyslogLike(LOG_ERR, "upgrade.cpp:%d put the old boot images back"), c.rolledBack);
    ExpectBufferGivenBack(s.faults);

    // What the next boot and a system migration find.
    const std::string tar = s.target + "/KestUpgrade.tar";
    const std::string tarGz = s.target + "/KestUpgrade.tar.gz";
    EXPECT_EQ(Exists(tar), c.staged == Staged::Tar);
    EXPECT_EQ(Exists(tarGz), c.staged == Staged::TarGz);
    EXPECT_EQ(Exists(s.target + "/KestUpgradePackages"), c.staged != Staged::Nothing);
    EXPECT_EQ(Exists(s.target + "/KestUpgradeIndexdb.tgz"), c.staged != Staged::Nothing);
    if (c.staged == Staged::Tar) {
        ASSERT_EQ(kest::sandbox::RunProgram({"/usr/bin/xz", "-dc", kPackage + "/hda1.tgz"},
                                            "/tmp/expected.tar"),
                  0);
        EXPECT_TRUE(ReadFile(tar) == ReadFile("/tmp/expected.tar"));
    } else if (c.staged == Staged::TarGz) {
        EXPECT_TRUE(ReadFile(tarGz) == archive);
    }
    std::map<std::string, std::string> patch = appliance.SystemPartitionFiles("/.kest/patch");
    if (c.staged == Staged::Nothing) {
        EXPECT_TRUE(patch.empty());
    } else {
        EXPECT_EQ(patch.size(), 4u);
        for (const char *name : {"zImage", "rd.bin", "updater", "VERSION"}) {
            EXPECT_TRUE(patch[name] == ReadFile(kPackage + "/" + name)) << name;
        }
    }
    if (c.check) {
        c.check();
    }
}

INSTANTIATE_TEST_SUITE_P(Matrix, Upgrade, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

// The backup's copy of each partition, as the flash held it before.
void ExpectBackupOf(const FlashState &before, const FlashLayout &layout)
{
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        const std::string copy = kBackup + "/mtd_" + layout.parts[i].name;
        ASSERT_TRUE(Exists(copy)) << copy;
        EXPECT_TRUE(ReadFile(copy) == before.Device(layout.parts[i].device)) << copy;
    }
}

// A flash-booted appliance and its package on /volume1, the flash as the
// package found it.
class UpgradeRetry : public testing::Test {
protected:
    void SetUp() override
    {
        sample.package.updater = UPDATER_PROGRAM;
        MountVolume("/volume1", 128 << 20);
        appliance = std::make_unique<Appliance>(sample.model);
        InstallDdStandIn();
        sizes = BuildUpgradePackage(kPackage, sample.package);
        before = ReadFlash();
    }

    // The package's archive with a byte changed: its data stage fails.
    static void CorruptArchive()
    {
        std::string archive = ReadFile(kPackage + "/hda1.tgz");
        archive[archive.size() / 2] ^= 0x55;
        WriteFile(kPackage + "/hda1.tgz", archive);
    }

    SampleUpgrade sample = MakeSampleUpgrade(false, 1 << 20);
    std::unique_ptr<Appliance> appliance;
    PackageSizes sizes;
    FlashState before;
};

// A retry after a rollback that failed must not back up the mixed flash
// over the only copy of the old one: it keeps that copy until a run ends
// with the flash fully written.
TEST_F(UpgradeRetry, KeepsTheOnlyCopyOfTheOldFlashUntilTheFlashIsWritten)
{

    // The ramdisk cannot be erased: not in the run's three attempts, not in
    // its rollback; and so again in the retry.
    std::vector<kest::flashsim::Fault> faults;
    for (unsigned nth = 1; nth <= 8; ++nth) {
        faults.push_back({"erase", "/dev/mtd2", nth, EIO});
    }
    ASSERT_EQ(kest::flashsim::SetFaults("/dev", faults), 0);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt));
        ProgramRun run = LaunchAs(kUpdater, kUpdater, {}, "/tmp");
        EXPECT_EQ(run.status, 20);
        EXPECT_FALSE(ReadFlash().Image() == before.Image()) << "the rollback failed";
        ExpectBackupOf(before, sample.model.flash);
    }
    EXPECT_TRUE(SyslogLike(
        LOG_ERR,
        "backup_old_partition.cpp:%d keep the complete backup of an earlier run in " + kBackup));

    ASSERT_EQ(kest::flashsim::SetFaults("/dev", {}), 0);
    ProgramRun run = LaunchAs(kUpdater, kUpdater, {}, "/tmp");
    EXPECT_EQ(run.status, 0);
    FlashState after = ReadFlash();
    for (const auto &[file, device] : std::vector<std::pair<std::string, std::string>>{
             {"zImage", "/dev/mtd1"}, {"rd.bin", "/dev/mtd2"}, {"vendor", "/dev/mtd3"}}) {
        const std::string &image = sample.package.images.at(file);
        EXPECT_TRUE(after.Device(device).substr(0, image.size()) == image) << file;
    }
    EXPECT_EQ(FlashViolations(), std::vector<std::string>{});
    EXPECT_FALSE(Exists(kBackup));
}

// A run whose new flash was written and compared, and that ended before
// "b@ckup" was gone (here the removal fails on a folder still mounted in it,
// as a cut would leave it): its backup is of a flash that is no more. The
// next package's run, whose data stage fails, rolls back to the flash it
// found, never to the older one.
TEST_F(UpgradeRetry, ABackupOfAFlashThatIsNoMoreIsNeverWrittenBack)
{
    kest::sandbox::MountTmpfs(kBackup + "/pinned", 1 << 20);

    ProgramRun first = LaunchAs(kUpdater, kUpdater, {}, "/tmp");
    EXPECT_EQ(first.status, 0);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "upgrade.cpp:%d fail to remove " + kBackup + " [%d]"));
    ASSERT_TRUE(Exists(kBackup)) << "left as a cut would leave it";
    const FlashState written = ReadFlash();
    ASSERT_FALSE(written.Image() == before.Image());

    // The next package: a later build whose archive is corrupt.
    sample.package.release.build += 1;
    WriteSettings(kPackage + "/VERSION", PackageVersionKeys(sample.package.release, sizes));
    CorruptArchive();
    ProgramRun second = LaunchAs(kUpdater, kUpdater, {"-x"}, "/tmp");
    EXPECT_EQ(second.status, 26);
    EXPECT_FALSE(SyslogLike(
        LOG_ERR,
        "backup_old_partition.cpp:%d keep the complete backup of an earlier run in " + kBackup));
    const FlashState after = ReadFlash();
    EXPECT_TRUE(after.Image() == written.Image()) << "the flash this run found";
    EXPECT_EQ(after.directory, written.directory);
    EXPECT_EQ(FlashViolations(), std::vector<std::string>{});
}

// Once the new flash is written its backup is superseded; a data stage that
// fails makes it the only copy of the old flash again before the rollback
// writes a byte: a rollback that fails keeps it, complete, for the retry.
TEST_F(UpgradeRetry, ARollbackAfterTheDataStageKeepsTheBackupItCouldNotWriteBack)
{
    CorruptArchive();
    // The ramdisk's first erase (the write) goes through, none after it.
    std::vector<kest::flashsim::Fault> faults;
    for (unsigned nth = 2; nth <= 8; ++nth) {
        faults.push_back({"erase", "/dev/mtd2", nth, EIO});
    }
    ASSERT_EQ(kest::flashsim::SetFaults("/dev", faults), 0);
    ProgramRun run = LaunchAs(kUpdater, kUpdater, {"-x"}, "/tmp");
    EXPECT_EQ(run.status, 26);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "upgrade.cpp:%d UPDTRollBack() fail"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "upgrade.cpp:%d the old boot flash is kept in " + kBackup));
    ExpectBackupOf(before, sample.model.flash);
    EXPECT_TRUE(Exists(kBackup + "/complete"));
}

// Two upgrades of the boot partition at once, from packages on two volumes,
// while another program of the system holds the partition: neither mounts it
// under that holder, and once it lets go the first installs, then the
// second, each verified, none ending 21.
TEST(UpgradesAtOnce, TheSecondInstallsAfterTheFirst)
{
    SampleUpgrade first = MakeSampleUpgrade(true, 1 << 20);
    first.package.updater = UPDATER_PROGRAM;
    SampleUpgrade second = first;
    second.package.release.build += 1;
    second.package.images["vendor"][0] ^= 1;
    second.package.seed = 2;
    MountVolume("/volume1", 128 << 20);
    MountVolume("/volume2", 128 << 20);
    Appliance appliance(first.model);
    const std::string otherPackage = "/volume2/upd@te";
    BuildUpgradePackage(kPackage, first.package);
    BuildUpgradePackage(otherPackage, second.package);
    const std::map<std::string, std::string> bootBefore = appliance.Boot()->Files();

    HangGuard guard("two upgrades at once", 240);
    SemaphorePeer holder(KEST_BOOT_SEM_KEY);
    ASSERT_TRUE(holder.WaitHeld());
    // Each run in a process of its own, its exit status its own.
    auto start = [](const std::string &program, const std::vector<std::string> &args) {
        pid_t pid = fork();
        if (pid == 0) {
            _exit(LaunchAs(program, program, args, "/tmp").status);
        }
        return pid;
    };
    auto waiters = [] { return semctl(semget(KEST_BOOT_SEM_KEY, 1, 0), 0, GETNCNT); };
    pid_t one = start(kUpdater, {});
    while (waiters() < 1) {
        usleep(1000);
    }
    EXPECT_FALSE(IsMountPoint(KEST_BOOT_MOUNT_POINT));
    EXPECT_TRUE(appliance.Boot()->Files() == bootBefore) << "nothing written under the holder";
    ASSERT_TRUE(holder.Release());
    pid_t two = start(otherPackage + "/updater", {"-v", "/volume2"});
    int status = 0;
    ASSERT_EQ(waitpid(one, &status, 0), one);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(waitpid(two, &status, 0), two);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::map<std::string, std::string> files = appliance.Boot()->Files();
    for (const char *name : {"zImage", "rd.bin", "vendor"}) {
        EXPECT_TRUE(files[name] == second.package.images.at(name)) << name;
    }
    EXPECT_FALSE(
        SyslogLike(LOG_ERR, "upgrade.cpp:%d Failed to accomplish the update! (errno = %d)"));
    EXPECT_FALSE(SyslogLike(LOG_ERR, "Wait fail"));
    EXPECT_EQ(SemaphoreValue(KEST_BOOT_SEM_KEY), 1);
}

}  // namespace
