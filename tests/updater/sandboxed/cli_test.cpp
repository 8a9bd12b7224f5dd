/*
 * Runs the built updater as a separate program and judges it from outside: exit status, printed
 * text, progress lines, history log and syslog. The fixture prepares an appliance with a volume,
 * the program and a newer package, which is a setup whose analysis succeeds. A test then spoils or
 * adds one thing, launches the program and follows how far the run gets. Progress letters show the
 * phase reached, A for the analysis and P for the boot images, and a negative number ends a failed
 * run.
 */
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "support/appliance/appliance.h"
#include "support/updater/progress_capture.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/text_match.h"
#include "updater_fixture.h"

using namespace kest::test;

namespace {

const std::string kPackage = "/volume1/upd@te";
// The program lies inside the package directory, so the directory it is started from is also where
// its package is found.
const std::string kUpdater = kPackage + "/updater";

class Updater : public testing::Test {
protected:
    void SetUp() override
    {
        // The mount comes first because the program and the package are both written below it.
        MountVolume("/volume1", 256ull << 20);  // room for the built programs the tests install
        SetUpAppliance(SystemVersion(), true);
        InstallUpdater(kUpdater);
        WritePackage(kPackage, NewerPackage());
    }
};

TEST_F(Updater, HelpPrintsTheUsageAfterTheStartIsReported)
{
    // One byte over the 10000 that rotation leaves alone.
    WriteFile("/var/log/kestupdate.log", std::string(10001, 'x'));
    ProgramRun run = Launch(kUpdater, {"-h"});
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> lines = Lines(run.out);
    // The first line printed is counted but not compared; the seven after it are the usage text.
    ASSERT_EQ(lines.size(), 8u) << run.out;
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + 1, lines.end()),
        (std::vector<std::string>{
            "updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p version "
            "file]] [-d vol]",
            " -g: for group update",
            " -c: Do configuration upgrade",
            " -p: version file path for '-c' option ",
            " -v: specify an avaible volume for upgrade task.",
            " -x: decompress hda1.tgz to KestUpgrade.tar, default to mv hda1.tgz to KestUpgrade.tar.gz",
            " -d: specify an upd@ter path and check version of system on disk.",
        }));
    // The start is reported before the options take effect, so even a help run leaves a progress
    // line.
    EXPECT_EQ(Progress(), "A:0:      ");
    // The oversized history was emptied before the run's first line.
    EXPECT_TRUE(kest::test::FullMatch(
        ReadFile("/var/log/kestupdate.log"),
        "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\tStart of the update\\.\\.\\.\n"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "main.cpp:%d Start of the updater..."));
}

TEST_F(Updater, RefusesABadCommandLine)
{
    // The cases cover an unknown option, an option without its value, -c without -p, and two
    // unknown events. Event names are case-sensitive: "All" is refused although "all" is an event.
    // The last case puts -p first to show that the order of the two options does not matter.
    struct {
        std::vector<std::string> args;
        const char *file;
        const char *line;
    } cases[] = {
        {{"-z"}, "main.cpp", "updater: invalid option [z]"},
        {{"-g", "-v"}, "main.cpp", "updater: invalid option [v]"},
        {{"-c", "before_service_start"}, "libconfigupdate", "bad parameters"},
        {{"-c", "All", "-p", "/tmp/VERSION"}, "libconfigupdate", "bad parameters: All"},
        {{"-p", "/tmp/VERSION", "-c", "before_boot"},
         "libconfigupdate",
         "bad parameters: before_boot"},
    };
    // With a readable version file in place, the event name is the only thing wrong in the cases
    // that pass -p.
    WriteFile("/tmp/VERSION", "buildnumber=\"3202\"\n");
    for (const auto &c : cases) {
        const std::string injected = kPackage + "/updater-injected";
        // This build's migration steps leave a trace in /tmp/migration.steps, so the absence of
        // that file below proves that a refused command line ran none of them.
        InstallUpdater(injected, UPDATER_INJECTED_PROGRAM);
        ProgramRun run = Launch(injected, c.args);
        EXPECT_EQ(run.status, 255) << c.line;
        EXPECT_TRUE(SyslogLike(LOG_ERR, std::string(c.file) + ":%d " + c.line)) << c.line;
        EXPECT_FALSE(Exists("/tmp/migration.steps")) << c.line;
    }
}

// A failed upgrade's report: exit status, history and the last progress line.
TEST_F(Updater, ReportsAFailedUpgrade)
{
    // An empty VERSION gives the analysis no version to read, which ends the run with status 7.
    WriteFile(kPackage + "/VERSION", "");
    // Must exist before the launch: the progress file holds just the latest line, so earlier ones
    // have to be caught while the program runs.
    ProgressCapture progress;
    ProgramRun run = Launch(kUpdater, {});
    EXPECT_EQ(run.status, 7);
    // The closing line carries the exit status negated, under the letter of the phase that failed:
    // status 7 during the analysis becomes "A:-7".
    EXPECT_EQ(progress.Lines(), (std::vector<std::string>{"A:0", "A:10", "A:-7"}));
    std::vector<std::string> history = Lines(ReadFile("/var/log/kestupdate.log"));
    ASSERT_EQ(history.size(), 2u);
    EXPECT_NE(history[1].find("\tFailed to accomplish the update! (errno = 7)"), std::string::npos);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "upgrade.cpp:%d Failed to accomplish the update! (errno = 7)"));
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "upgrade.cpp:%d fail to analyze, error = 7, error_read_patch_ver"));
}

// This appliance has no boot flash: the run goes on to it and ends there.
TEST_F(Updater, ASuccessfulAnalysisGoesOnToTheBootImages)
{
    ProgressCapture progress;
    ProgramRun run = Launch(kUpdater, {});
    EXPECT_EQ(run.status, StatusAfterAnalysis(0));
    // "A:100" closes the analysis, and the failure after it is reported under P.
    EXPECT_EQ(progress.Lines(), (std::vector<std::string>{"A:0", "A:10", "A:100", "P:0", "P:-18"}));
    std::vector<std::string> history = Lines(ReadFile("/var/log/kestupdate.log"));
    // Guards the index below; the version line comes second, right after the start line.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_NE(history[1].find("\tUpgrade from version 4.1.0.3202 to version 4.2.0.3300"),
              std::string::npos);
}

// The package directory is where the program lies, or upd@te on the target
// volume for a program started by its bare name.
TEST_F(Updater, FindsThePackageDirectory)
{
    MountVolume("/volume2", 64ull << 20);
    InstallUpdater("/volume2/upd@te/updater");
    WritePackage("/volume2/upd@te", NewerPackage());
    // For a program directly below the root, cutting the name off "/updater" must leave "/" and
    // not an empty path.
    InstallUpdater("/updater");
    WritePackage("/", NewerPackage());
    // No package is written beside this copy, so a run of it succeeds only if it finds upd@te on a
    // volume.
    InstallUpdater("/tmp/bin/updater");
    // The long name stays within the 255 bytes a single path component may have, so the directory
    // can be created, while the whole path comes to 5 + 250 + 4 = 259 characters.
    std::string deep = "/tmp/" + std::string(250, 'd') + "/bin";
    InstallUpdater(deep + "/updater");

    struct {
        std::string path;
        // Given apart from the path because the name decides the search: /tmp/bin/updater succeeds
        // when started as "updater" but ends with 7 when started by its full path.
        std::string name;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {kUpdater, "updater", {}, StatusAfterAnalysis(0)},
        {"/tmp/bin/updater", "updater", {}, StatusAfterAnalysis(0)},
        {"/tmp/bin/updater", "updater", {"-v", "/volume2"}, StatusAfterAnalysis(0)},
        {"/tmp/bin/updater", "updater", {"-v", "/volume3"}, 3},
        {"/tmp/bin/updater", "/tmp/bin/updater", {}, 7},  // no VERSION there
        {"/updater", "/updater", {}, StatusAfterAnalysis(0)},
        {deep + "/updater", deep + "/updater", {}, 3},  // longer than the work directory holds
    };
    for (const auto &c : cases) {
        ProgramRun run = LaunchAs(c.path, c.name, c.args);
        // The arguments are either empty or an option with its value, so index 1 exists whenever
        // index 0 does.
        EXPECT_EQ(run.status, c.status) << c.name << " " << (c.args.empty() ? "" : c.args[1]);
    }
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "upgrade.cpp:%d fail to chdir, errno = 2, No such file or directory"));
}

// Repair and group updates go to the boot images without the analysis.
TEST_F(Updater, RepairAndGroupUpdatesSkipTheAnalysis)
{
    // The analysis would stop at this empty file with status 7, so a run that gets to the boot
    // images cannot have done it.
    WriteFile(kPackage + "/VERSION", "");
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-r", "/volume1"}, {"-g"}}) {
        ProgressCapture progress;
        ProgramRun run = Launch(kUpdater, args);
        EXPECT_EQ(run.status, StatusAfterAnalysis(0)) << args[0];
        // "A:100", the line that ends a completed analysis, is missing between "A:10" and "P:0".
        EXPECT_EQ(progress.Lines(), (std::vector<std::string>{"A:0", "A:10", "P:0", "P:-18"}))
            << args[0];
    }
}

}  // namespace
