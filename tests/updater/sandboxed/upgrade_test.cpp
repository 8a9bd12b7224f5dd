// Whole upgrades: the updater program on a simulated appliance of either boot
// variant with a generated package, one case per fresh sandbox.

#include <algorithm>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>

#include "plat_flash_sim.h"
#include "support/appliance.h"
#include "support/appliance_model.h"
#include "support/progress_capture.h"
#include "support/syslog_capture.h"
#include "support/target_program.h"
#include "updater_fixture.h"

using namespace kest::test;

namespace {

const std::string kPackage = "/volume1/upd@te";
const std::string kUpdater = kPackage + "/updater";
const std::string kBackup = kPackage + "/b@ckup";
// A second volume of an exact size, for cases that name it as the target.
const std::string kSmallVolume = "/volume2";
// 24 MB, or the 24576 KB that RoomOnSmallVolume counts with.
constexpr uint64_t kSmallVolumeBytes = 24 << 20;

// Any is for flash cases whose final contents are not fixed; the flash comparison is then skipped.
// On the boot partition the test treats everything but New as Old, so Any has no use there.
enum class Boot { New, Old, Any };        // the boot images afterwards
// Tar is the package's archive decompressed, TarGz the same archive byte for byte. Nothing also
// means that no patch files lie on the system partition.
enum class Staged { Tar, TarGz, Nothing };  // on the target volume

// One upgrade: what the case changes, then how it must end.
struct Scenario {
    // The test replaces this sample with one for the case's boot variant before any hook runs.
    SampleUpgrade sample = MakeSampleUpgrade(false, 1 << 20);
    // Filled when the package is built, so only an after hook may use it.
    PackageSizes sizes;
    // A hook that sends the updater to another volume must set this too, because the staged files
    // are looked for here.
    std::string target = "/volume1";
    std::vector<std::string> args;
    std::string name = kUpdater;  // argv[0]
    std::string shell;            // bash commands run before the updater, in its process
};

// One row of the matrix. The before hook edits the sample while nothing is built yet; the after
// hook works on the finished appliance and package, once the boot images have been recorded for
// comparison. Status, last progress line, history and message must match exactly. check may be
// null; otherwise it gets all captured progress lines.
struct Case {
    const char *name;
    bool usb;
    std::function<void(Scenario &)> before;  // on the model and the package to build
    std::function<void(Scenario &)> after;   // on the built appliance and package
    int status;
    const char *lastProgress;
    const char *historyTail;
    const char *message;  // "" when none is left
    Boot boot;
    Staged staged;
    bool backupKept;
    std::function<void(const std::vector<std::string> &progress)> check;
};

// Lets GoogleTest print a case by its name instead of as raw bytes.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

void Nothing(Scenario &) {}

// Gives the last line of the history from behind its first tab, or the whole line when it has no
// tab, so that the expected texts need not contain what stands before the tab.
std::string HistoryTail()
{
    std::vector<std::string> lines = Lines(ReadFile("/var/log/kestupdate.log"));
    if (lines.empty()) {
        return "";
    }
    size_t tab = lines.back().find('\t');
    return tab == std::string::npos ? lines.back() : lines.back().substr(tab + 1);
}

// Rebuilds the whole VERSION from the release and the sizes, with one value changed. A second call
// therefore undoes the first, and a key that the list lacks is passed over without an error. It
// needs s.sizes, so it belongs in an after hook.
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
    // slack is captured by value, since the hook runs long after this function has returned.
    return [slack](Scenario &s) {
        MountVolume(kSmallVolume, kSmallVolumeBytes);
        s.target = kSmallVolume;
        s.args = {"-v", kSmallVolume};
        // With slack 0 the three sizes and the 10240 KB add up to exactly 24576 KB, which still
        // allows decompression. Slack 1 makes it 24577, and the archive is staged compressed.
        int64_t freeKB = kSmallVolumeBytes / 1024;
        SetVersionKey(s, "packageextractsize",
                      std::to_string(freeKB - 10240 - s.sizes.extract - s.sizes.indexdb + slack));
    };
}

std::function<void(Scenario &)> FlashFaults(std::vector<kest::flashsim::Fault> faults)
{
    // The hook owns a copy of the list. Run as an after hook, it arms the faults only when the
    // flash has been built and read, so the setup cannot trip them.
    return [faults](Scenario &) { ASSERT_EQ(kest::flashsim::SetFaults("/dev", faults), 0); };
}

// The ramdisk partition cannot be erased in any of the three attempts.
const std::vector<kest::flashsim::Fault> kWriteFails = {
    {"erase", "/dev/mtd2", 1, EIO}, {"erase", "/dev/mtd2", 2, EIO}, {"erase", "/dev/mtd2", 3, EIO}};

// A successful run's lines: these first, the boot images up to P 100, then
// C 0, the decompression, and the end of the stage and the report.
void ExpectStages(const std::vector<std::string> &progress, const std::vector<std::string> &first)
{
    // Guards the iterator arithmetic below: with this many lines, both first.size() from the start
    // and 4 from the end stay inside the list. A failure here leaves only this helper, not the
    // test.
    ASSERT_GT(progress.size(), first.size() + 5);
    EXPECT_EQ(std::vector<std::string>(progress.begin(), progress.begin() + first.size()), first);
    // Finds the last P:100. In reverse order boot - 1 is the line that came after it: for P:100,
    // C:0, C:70 it is C:0.
    auto boot = std::find(progress.rbegin(), progress.rend(), "P:100");
    ASSERT_NE(boot, progress.rend());
    EXPECT_EQ(*(boot - 1), "C:0");
    EXPECT_EQ(std::vector<std::string>(progress.end() - 4, progress.end()),
              (std::vector<std::string>{"C:70", "C:100", "R:0", "R:0"}));
}

// Looks for the end of the analysis only; an A:0 or A:10 would not fail here.
void NoAnalysis(const std::vector<std::string> &progress)
{
    EXPECT_EQ(std::count(progress.begin(), progress.end(), "A:100"), 0);
}

// Rows follow the field order of Case. Where the last progress line is negative, its number is the
// exit status, as in A:-16 with 16 or C:-26 with 26. The table is built during static
// initialisation and copies kWriteFails, which must therefore stay defined above it.
const Case kCases[] = {
    {"SuccessOnTheFlash", false, Nothing, Nothing, 0, "R:0",
     "Congratulation!! The update has been completed!!", "", Boot::New, Staged::Tar, false,
     [](const std::vector<std::string> &progress) {
         // The list stops at P:60, so the steps from there to P:100 are left open.
         ExpectStages(progress, {"A:0", "A:10", "A:100", "P:0", "P:10", "P:20", "P:30", "P:35", "P:40", "P:45",
                                 "P:50", "P:55", "P:60"});
     }},
    {"SuccessOnTheBootPartition", true, Nothing, Nothing, 0, "R:0",
     "Congratulation!! The update has been completed!!", "", Boot::New, Staged::Tar, false,
     [](const std::vector<std::string> &progress) {
         // The boot partition reports other steps than the flash, and this list runs up to P:100
         // itself.
         ExpectStages(progress, {"A:0", "A:10", "A:100", "P:0", "P:10", "P:30", "P:40", "P:60", "P:70", "P:80",
                                 "P:100"});
     }},
    {"DecompressedWhenTheVolumeHasJustRoom", false, Nothing, RoomOnSmallVolume(0), 0, "R:0",
     "Congratulation!! The update has been completed!!", "", Boot::New, Staged::Tar, false, nullptr},
    {"MovedWhenTheVolumeLacksOneKB", false, Nothing, RoomOnSmallVolume(1), 0, "R:0",
     "Congratulation!! The update has been completed!!", "", Boot::New, Staged::TarGz, false, nullptr},
    {"SameBuild", false, [](Scenario &s) { s.sample.package.release.build = 3202; }, Nothing, 10, "A:-10",
     "Failed to accomplish the update! (errno = 10)", "", Boot::Old, Staged::Nothing, false, nullptr},
    {"OtherModel", false, [](Scenario &s) { s.sample.package.release.unique = "KS-212"; }, Nothing, 12,
     "A:-12", "Failed to accomplish the update! (errno = 12)", "", Boot::Old, Staged::Nothing, false, nullptr},
    {"OldInstalledVersion", false,
     [](Scenario &s) {
         // 3.99 lies just below the 4.0 that the message asks for. It is set in the before hook
         // because the appliance is built from the model afterwards.
         s.sample.model.release.major = 3;
         s.sample.model.release.minor = 99;
     },
     Nothing, 20, "A:-20", "Failed to accomplish the update! (errno = 20)",
     "extramsg=\"Please upgrade to VXM 4.0 first.\"\n", Boot::Old, Staged::Nothing, false, nullptr},
    {"UnreadableVersion", false, Nothing,
     [](Scenario &) { ASSERT_EQ(chmod((kPackage + "/VERSION").c_str(), 0200), 0); }, 7, "A:-7",
     "Failed to accomplish the update! (errno = 7)", "", Boot::Old, Staged::Nothing, false, nullptr},
    {"NoRoomForThePackages", false, Nothing,
     [](Scenario &s) { SetVersionKey(s, "packageextractsize", "100000000"); }, 16, "A:-16",
     "Failed to accomplish the update! (errno = 16)",
     "extramsg=\"Insufficient capacity for update. Please make sure the volume has at least 195313.00 MB "
     "available.\"\n",
     Boot::Old, Staged::Nothing, false, nullptr},
    {"FlashBufferRefused", false, Nothing, FlashFaults({{"buffer-alloc", "-", 1, ENOMEM}}), 23, "A:-23",
     "Failed to accomplish the update! (errno = 23)",
     "extramsg=\"Please reboot the system and upgrade immediately.\"\n", Boot::Old, Staged::Nothing, false,
     [](const std::vector<std::string> &) {
         // The journal lists the operations on the simulated flash; after a refused allocation no
         // release may appear among them.
         for (const auto &op : kest::flashsim::Journal("/dev")) {
             EXPECT_NE(op.op, "buffer-free") << "a buffer never had is not freed";
         }
     }},
    {"FlashBufferNotFreed", false, Nothing,
     FlashFaults({{"buffer-alloc", "-", 1, 0}, {"buffer-free", "-", 1, ENOMEM}}), 23, "R:-23",
     "Failed to accomplish the update! (errno = 23)",
     "extramsg=\"Please reboot the system and upgrade immediately.\"\n", Boot::New, Staged::Tar, false,
     nullptr},
    {"FailedFlashWriteIsRolledBack", false, Nothing, FlashFaults(kWriteFails), 20, "P:-20",
     "Failed to accomplish the update! (errno = 20)", "", Boot::Old, Staged::Nothing, false, nullptr},
    {"FailedRollbackKeepsTheBackup", false, Nothing,
     [](Scenario &s) {
         // The three write attempts use up erases 1 to 3. The fourth belongs to the rollback, so
         // putting the old image back fails as well. All four faults are handed over in one list.
         std::vector<kest::flashsim::Fault> faults = kWriteFails;
         faults.push_back({"erase", "/dev/mtd2", 4, EIO});
         FlashFaults(faults)(s);
     },
     20, "P:-20", "Failed to accomplish the update! (errno = 20)", "", Boot::Any, Staged::Nothing, true,
     [](const std::vector<std::string> &) {
         // The log must tell both that the rollback failed and where the backup is, since this row
         // expects the backup to stay.
         EXPECT_TRUE(SyslogLike(LOG_ERR, "upgrade.cpp:%d UPDTRollBack() fail"));
         EXPECT_TRUE(SyslogLike(LOG_ERR, "upgrade.cpp:%d the old boot flash is kept in " + kBackup));
     }},
    {"CorruptArchiveForcedIsRolledBack", false, Nothing,
     [](Scenario &s) {
         // The XOR with a nonzero value is certain to change the middle byte. The run fails in the
         // C stage, after the boot images were written, so the expected Boot::Old shows that they
         // were put back.
         std::string archive = ReadFile(kPackage + "/hda1.tgz");
         archive[archive.size() / 2] ^= 0x55;
         WriteFile(kPackage + "/hda1.tgz", archive);
         s.args = {"-x"};
     },
     26, "C:-26", "Failed to accomplish the update! (errno = 26)", "", Boot::Old, Staged::Nothing, false,
     nullptr},
    {"GroupUpdateWritesOnlyTheBootImages", false, Nothing, [](Scenario &s) { s.args = {"-g"}; }, 0, "R:0",
     "Congratulation!! The update has been completed!!", "", Boot::New, Staged::Nothing, false,
     [](const std::vector<std::string> &progress) {
         // A full flash run reports both A:100 and P:30, so their absence shows that the steps
         // were left out.
         NoAnalysis(progress);
         EXPECT_EQ(std::count(progress.begin(), progress.end(), "P:30"), 0) << "no backup";
     }},
    {"GroupUpdateIsNotRolledBack", false, Nothing,
     [](Scenario &s) {
         // The same faults as in FailedFlashWriteIsRolledBack, but a group update has made no
         // backup to return to. The flash ends up mixed, hence Boot::Any and a check of its own.
         s.args = {"-g"};
         FlashFaults(kWriteFails)(s);
     },
     20, "P:-20", "Failed to accomplish the update! (errno = 20)", "", Boot::Any, Staged::Nothing, false,
     [](const std::vector<std::string> &) {
         // The kernel, written before the ramdisk failed, stays new.
         const std::string kernel = MakeSampleUpgrade(false).package.images.at("zImage");
         // The check cannot see the scenario, so it makes the sample anew and relies on
         // MakeSampleUpgrade giving the same kernel each time. Only the image's own length is
         // compared, not the rest of the partition.
         EXPECT_TRUE(ReadFlash().Device("/dev/mtd1").substr(0, kernel.size()) == kernel);
     }},
    {"RepairWritesTheBootImagesAndMigrates", false, Nothing,
     [](Scenario &s) { s.args = {"-r", "/volume1"}; }, 0, "R:0",
     "Congratulation!! The update has been completed!!", "", Boot::New, Staged::Nothing, false, NoAnalysis},
    {"BareNameTakesUpdateOnTheVolume", false, Nothing, [](Scenario &s) { s.name = "updater"; }, 0, "R:0",
     "Congratulation!! The update has been completed!!", "", Boot::New, Staged::Tar, false, nullptr},
    {"BootLoaderScriptRunsWhateverItReturns", false,
     [](Scenario &s) { s.sample.package.bootScript = "echo ran > /tmp/uboot.ran\nexit 3\n"; }, Nothing, 0, "R:0",
     "Congratulation!! The update has been completed!!", "", Boot::New, Staged::Tar, false,
     [](const std::vector<std::string> &) {
         // The file proves that the script ran, and the log line that its status 3 was noticed;
         // the upgrade still ends with 0.
         EXPECT_EQ(ReadFile("/tmp/uboot.ran"), "ran\n");
         EXPECT_TRUE(SyslogLike(LOG_ERR, "redboot_upd_check_and_apply.cpp:%d KESTRedBootUpdCheckAndApply(%d): "
                                         "/bin/sh uboot_do_upd.sh returned 3"));
     }},
    // Ignored SIGCHLD is inherited; the updater must still see its children end.
    {"StartedWithChildSignalsIgnored", false, Nothing, [](Scenario &s) { s.shell = "trap '' CHLD"; }, 0, "R:0",
     "Congratulation!! The update has been completed!!", "", Boot::New, Staged::Tar, false, nullptr},
    {"MigrationWithoutPreviousBuild", false, Nothing,
     [](Scenario &s) {
         // Leaves the running system without a buildnumber. This has to wait for the after hook,
         // when the appliance has been set up.
         WriteSettings("/etc.defaults/VERSION",
                       {{"majorversion", "4"}, {"minorversion", "1"}, {"buildphase", "0"}});
         s.args = {"-r", "/volume1"};
     },
     0, "C:0", "Start of the update...", "", Boot::New, Staged::Nothing, false,
     [](const std::vector<std::string> &progress) {
         // The exit status is 0 although progress stops at C:0, so the missing report and success
         // line are what set this run apart from a completed one.
         EXPECT_EQ(std::count(progress.begin(), progress.end(), "R:0"), 0);
         EXPECT_FALSE(SyslogLike(LOG_ERR, "upgrade.cpp:%d Congratulation!! The update has been completed!!"));
     }},
};

class Upgrade : public testing::TestWithParam<Case> {};

// The order of the steps matters: the sample is edited, then volume, appliance and package are
// built, the boot images recorded, the result altered by the after hook, and only then the updater
// started.
TEST_P(Upgrade, EndsAsItMust)
{
    const Case &c = GetParam();
    Scenario s;
    // Must come ahead of the before hook, whose edits it would otherwise overwrite.
    s.sample = MakeSampleUpgrade(c.usb, 1 << 20);
    s.sample.package.updater = UPDATER_PROGRAM;
    c.before(s);
    // Mounted before the package is built, because kPackage is a folder on this volume.
    MountVolume("/volume1", 128 << 20);
    Appliance appliance(s.sample.model);
    s.sizes = BuildUpgradePackage(kPackage, s.sample.package);
    // Kept from before the run, to be compared with an archive that is staged compressed.
    const std::string archive = ReadFile(kPackage + "/hda1.tgz");
    FlashState flashBefore;
    std::map<std::string, std::string> bootBefore;
    if (c.usb) {
        bootBefore = appliance.Boot()->Files();
    } else {
        flashBefore = ReadFlash();
    }
    c.after(s);

    // Must exist before the launch: the progress file holds just the latest line, so early ones
    // such as A:0 would be lost.
    ProgressCapture capture;
    kest::test::ProgramRun run;
    if (s.shell.empty()) {
        // The working directory is /tmp, so the package cannot be found through it.
        run = LaunchAs(kUpdater, s.name, s.args, "/tmp");
    } else {
        // exec turns bash into the updater, which inherits what the shell commands set and whose
        // exit status is the one returned. s.name and s.args are not passed on this way, so a case
        // with shell commands cannot use them.
        run = LaunchAs("/bin/bash", "bash", {"-c", s.shell + "; exec " + kest::test::ShellProgram(kUpdater)},
                       "/tmp");
    }
    std::vector<std::string> progress = capture.Lines();

    EXPECT_EQ(run.status, c.status);
    // Stops the test here, as back() on an empty list is undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), c.lastProgress);
    EXPECT_EQ(HistoryTail(), c.historyTail);
    EXPECT_EQ(Message(), c.message);

    // The boot images.
    if (c.usb) {
        std::map<std::string, std::string> files = appliance.Boot()->Files();
        for (const char *name : {"zImage", "rd.bin", "vendor"}) {
            const std::string &expected =
                c.boot == Boot::New ? s.sample.package.images.at(name) : bootBefore.at(name);
            EXPECT_TRUE(files.at(name) == expected) << name;
        }
    } else if (c.boot == Boot::Old) {
        FlashState after = ReadFlash();
        EXPECT_TRUE(after.Image() == flashBefore.Image()) << "the flash is as it was";
        EXPECT_EQ(after.directory, flashBefore.directory);
    } else if (c.boot == Boot::New) {
        FlashState after = ReadFlash();
        for (const auto &[file, device] : std::vector<std::pair<std::string, std::string>>{
                 {"zImage", "/dev/mtd1"}, {"rd.bin", "/dev/mtd2"}, {"vendor", "/dev/mtd3"}}) {
            // An image may be shorter than its partition, so only its own length is compared.
            const std::string &image = s.sample.package.images.at(file);
            EXPECT_TRUE(after.Device(device).substr(0, image.size()) == image) << file;
        }
        EXPECT_TRUE(after.Device("/dev/mtd0") == flashBefore.Device("/dev/mtd0")) << "the same boot loader";
    }
    // Applies to failed and rolled-back runs as well.
    if (!c.usb) {
        EXPECT_EQ(FlashViolations(), std::vector<std::string>{});
    }
    EXPECT_EQ(Exists(kBackup), c.backupKept);

    // What the next boot and a system migration find.
    const std::string tar = s.target + "/KestUpgrade.tar";
    const std::string tarGz = s.target + "/KestUpgrade.tar.gz";
    EXPECT_EQ(Exists(tar), c.staged == Staged::Tar);
    EXPECT_EQ(Exists(tarGz), c.staged == Staged::TarGz);
    // The two companions accompany the archive in either form.
    EXPECT_EQ(Exists(s.target + "/KestUpgradePackages"), c.staged != Staged::Nothing);
    EXPECT_EQ(Exists(s.target + "/KestUpgradeIndexdb.tgz"), c.staged != Staged::Nothing);
    if (c.staged == Staged::Tar) {
        // The archive is xz data despite its .tgz name. It is read from the package after the run,
        // so staging it decompressed must leave the original in place.
        ASSERT_EQ(kest::sandbox::RunProgram({"/usr/bin/xz", "-dc", kPackage + "/hda1.tgz"}, "/tmp/expected.tar"), 0);
        EXPECT_TRUE(ReadFile(tar) == ReadFile("/tmp/expected.tar"));
    } else if (c.staged == Staged::TarGz) {
        EXPECT_TRUE(ReadFile(tarGz) == archive);
    }
    std::map<std::string, std::string> patch = appliance.SystemPartitionFiles("/.kest/patch");
    if (c.staged == Staged::Nothing) {
        // Holds also for runs that succeed without staging, such as those with -g and -r.
        EXPECT_TRUE(patch.empty());
    } else {
        // Counted first, because patch[name] below adds an empty entry when a file is absent. The
        // exact number also rules out extra files such as vendor.
        EXPECT_EQ(patch.size(), 4u);
        for (const char *name : {"zImage", "rd.bin", "updater", "VERSION"}) {
            EXPECT_TRUE(patch[name] == ReadFile(kPackage + "/" + name)) << name;
        }
    }
    if (c.check) {
        c.check(progress);
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Matrix, Upgrade, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

}  // namespace
