// The test programs' own harness (support/harness/test_runner.h), seen from
// outside as ctest sees it: a probe program whose tests pass, fail, crash,
// hang, skip and leave traces is run as a shard, and each test must come out
// named with its result, the next one finding nothing of the one before.

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <net/if.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "launcher/probe/probe_traces.h"
#include "support/harness/sanitizers.h"
#include "support/harness/scratch_dir.h"
#include "support/harness/target_program.h"

namespace {

using kest::test::ShellQuote;
using namespace kest::test::probe;

struct ProbeRun {
    int status = -1;
    std::string output;
    // The report's lines: name -> result.
    std::map<std::string, std::string> results;
    std::vector<std::string> order;
};

class Harness : public testing::Test {
protected:
    // Runs the probe with these arguments (and the environment settings
    // `env`, "NAME=VALUE" words) as one shard that reports into the scratch
    // folder.
    ProbeRun Probe(const std::vector<std::string> &arguments, const std::string &env = "")
    {
        const std::string report = scratch_ / "report.tsv";
        unlink(report.c_str());
        std::string command = env + " " + kest::test::ShellProgram(HARNESS_PROBE);
        for (const std::string &argument : arguments) {
            command += " " + ShellQuote(argument);
        }
        command += " --kest_report=" + ShellQuote(report) + " 2>&1";
        ProbeRun run;
        run.output = kest::test::ShellOutput(command, run.status);
        std::ifstream lines(report);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string name;
            std::string result;
            std::string seconds;
            std::getline(fields, name, '\t');
            std::getline(fields, result, '\t');
            std::getline(fields, seconds, '\t');
            EXPECT_TRUE(std::regex_match(seconds, std::regex("[0-9]+\\.[0-9]{3}"))) << line;
            run.results[name] = result;
            run.order.push_back(name);
        }
        return run;
    }

    kest::test::ScratchDir scratch_{"kest-harness-test"};
};

bool HostHasTraces()
{
    struct stat st;
    for (const char *path : kLeftFiles) {
        if (lstat(path, &st) == 0) {
            return true;
        }
    }
    return lstat(kLeftMount, &st) == 0 || semget(kLeftSemaphore, 1, 0) >= 0 ||
           if_nametoindex(kLeftLink) != 0 || ProcessesNamed(kLeftProcess) != 0 ||
           ProcessesNamed(kHangingProcess) != 0;
}

}  // namespace

TEST_F(Harness, EachTestFindsAFreshApplianceOfItsOwn)
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    ASSERT_FALSE(HostHasTraces());
    ProbeRun run =
        Probe({"--gtest_filter=Probe.LeavesTracesBehind:Probe.FindsNoTraces", "--kest_shard=1/1"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.order,
              (std::vector<std::string>{"Probe.LeavesTracesBehind", "Probe.FindsNoTraces"}));
    EXPECT_EQ(run.results["Probe.LeavesTracesBehind"], "passed") << run.output;
    EXPECT_EQ(run.results["Probe.FindsNoTraces"], "passed") << run.output;
    // Nor does the machine.
    EXPECT_FALSE(HostHasTraces());
    char after[256] = {};
    gethostname(after, sizeof after - 1);
    EXPECT_STREQ(after, host);
}

TEST_F(Harness, EachTestIsNamedWithItsResultAndTime)
{
    const struct {
        const char *test;
        const char *result;
        const char *line;    // the line the shard prints for it
        const char *output;  // what its own output shows, when shown
    } cases[] = {
        {"Passes", "passed", "\\[ +PASSED +[0-9.]+ s \\] Probe\\.Passes", nullptr},
        {"Fails", "failed", "\\[ +FAILED +[0-9.]+ s \\] Probe\\.Fails", "the probe's failure"},
        {"Aborts", "crashed",
         "\\[ +CRASHED +[0-9.]+ s \\] Probe\\.Aborts: killed by signal 6 \\(Aborted\\)",
         "the probe aborts"},
        {"Hangs", "timed out",
         "\\[ +TIMED OUT +[0-9.]+ s \\] Probe\\.Hangs: stopped at its limit of 5 s", nullptr},
        {"Skips", "skipped", "\\[ +SKIPPED +[0-9.]+ s \\] Probe\\.Skips: the probe's reason",
         nullptr},
        {"EndsBeforeItsResult", "failed",
         "\\[ +FAILED +[0-9.]+ s \\] Probe\\.EndsBeforeItsResult: it ended without a result, "
         "exit status 0",
         nullptr},
#if KEST_TEST_ASAN
        // AddressSanitizer catches the signal, reports and exits.
        {"Segfaults", "crashed",
         "\\[ +CRASHED +[0-9.]+ s \\] Probe\\.Segfaults: signal 11 \\(Segmentation fault\\), "
         "caught by the sanitizer \\(its report above\\), exit status 1",
         "ERROR: AddressSanitizer: SEGV"},
        {"OverrunsItsBuffer", "crashed",
         "\\[ +CRASHED +[0-9.]+ s \\] Probe\\.OverrunsItsBuffer: ended by a sanitizer's report "
         "\\(above\\), exit status 1",
         "ERROR: AddressSanitizer: heap-buffer-overflow"},
#else
        // Whether UndefinedBehaviorSanitizer catches the signal or not.
        {"Segfaults", "crashed",
         "\\[ +CRASHED +[0-9.]+ s \\] Probe\\.Segfaults: (killed by )?signal 11 "
         "\\(Segmentation fault\\).*",
         "the probe writes through a null pointer"},
#endif
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.test);
        // A test after it runs all the same, under the same limit: a few
        // seconds for the hanging one, time enough for the one after it to
        // start and end under a loaded emulator; a sanitizer's report takes
        // longer.
        const bool hangs = std::string(c.result) == "timed out";
        ProbeRun run = Probe({std::string("--gtest_filter=Probe.") + c.test + ":Probe.Passes",
                              "--kest_shard=1/1", hangs ? "--kest_limit=5" : "--kest_limit=120"});
        const bool good = std::string(c.result) == "passed" || std::string(c.result) == "skipped";
        EXPECT_EQ(run.status, good ? 0 : 1) << run.output;
        EXPECT_EQ(run.results[std::string("Probe.") + c.test], c.result) << run.output;
        EXPECT_EQ(run.results["Probe.Passes"], "passed") << run.output;
        EXPECT_TRUE(
            std::regex_search(run.output, std::regex(std::string("(^|\n)") + c.line + "\n")))
            << run.output;
        if (c.output != nullptr) {
            EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
        }
        if (good) {
            EXPECT_EQ(run.output.find("[ RUN      ]"), std::string::npos)
                << "a shard leaves out a passing test's own output\n"
                << run.output;
        } else {
            EXPECT_NE(run.output.find(std::string("failed: Probe.") + c.test), std::string::npos)
                << "the summary names it\n"
                << run.output;
        }
    }
    EXPECT_FALSE(HostHasTraces()) << "the hanging test was stopped with what it started";
}

TEST_F(Harness, ShardsSplitTheChosenTestsBetweenThem)
{
    const std::string numbered = "--gtest_filter=Probe/Numbered.*:Probe.Passes:Probe.Skips";
    const struct {
        const char *name;
        std::vector<std::string> options;
        std::string env;
        size_t tests;  // of all shards together
    } cases[] = {
        {"all", {numbered}, "", 9},
        {"the long ones", {numbered, "--kest_first=*Numbered*", "--kest_part=first"}, "", 7},
        {"the others", {numbered, "--kest_first=*Numbered*", "--kest_part=rest"}, "", 2},
        {"a pattern", {numbered}, "KEST_TEST_REGEX='Numbered\\.Passes/[0-4]$'", 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::string> seen;
        size_t runs = 0;
        for (int shard = 1; shard <= 3; ++shard) {
            std::vector<std::string> options = c.options;
            options.push_back("--kest_shard=" + std::to_string(shard) + "/3");
            ProbeRun run = Probe(options, c.env);
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_LE(run.order.size(), (c.tests + 2) / 3) << run.output;
            runs += run.order.size();
            seen.insert(run.order.begin(), run.order.end());
        }
        EXPECT_EQ(runs, c.tests) << "each test in one shard";
        EXPECT_EQ(seen.size(), c.tests);
    }
}

// The limit comes from the program's flag or, as scripts/test --limit sets
// it, from the environment; the flag holds over the environment.
TEST_F(Harness, EachTestIsStoppedAtTheLimitItIsGiven)
{
    const struct {
        const char *name;
        std::vector<std::string> options;
        std::string env;
        int status;
        const char *output;
    } cases[] = {
        {"the environment", {}, "KEST_TEST_LIMIT=1", 1, ": stopped at its limit of 1 s\n"},
        {"the flag over it",
         {"--kest_limit=1"},
         "KEST_TEST_LIMIT=600",
         1,
         ": stopped at its limit of 1 s\n"},
        {"not seconds", {}, "KEST_TEST_LIMIT=1s", 2, "bad KEST_TEST_LIMIT 1s"},
        {"none", {"--kest_limit=0"}, "", 2, "bad --kest_limit 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.begin(), {"--gtest_filter=Probe.Hangs", "--kest_shard=1/1"});
        ProbeRun run = Probe(options, c.env);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
    }
    EXPECT_FALSE(HostHasTraces());
}

// By hand every shard of every program runs with the pattern: one that names
// no test of the build (the lists of its programs and of ctest's own tests)
// is a mistake that fails them all, not a run of no test that passes.
TEST_F(Harness, APatternThatNamesNoTestOfTheBuildFailsTheShards)
{
    ASSERT_EQ(mkdir((scratch_ / "lists").c_str(), 0755), 0);
    scratch_.Write("lists/other_tests.tests", "rest\tElsewhere.Named\nfirst\tElsewhere.Long\n");
    scratch_.Write("lists/ctest-only.tests", "rest\tfuzz.parser\n");
    scratch_.Write("lists/notes.txt", "rest\tNowhere.Else\n");
    const std::string lists = "--kest_lists=" + (scratch_ / "lists");
    const struct {
        const char *pattern;
        bool withLists;
        int status;
        size_t ran;
    } cases[] = {
        {"Probe\\.Passes$", true, 0, 1}, {"Elsewhere\\.Long", true, 0, 0}, {"^fuzz\\.", true, 0, 0},
        {"Nowhere", true, 1, 0},         {"Elsewhere", false, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        std::vector<std::string> options = {"--gtest_filter=Probe.Passes:Probe.Fails",
                                            "--kest_shard=1/1"};
        if (c.withLists) {
            options.push_back(lists);
        }
        ProbeRun run =
            Probe(options, "KEST_PROBE_PLAIN=1 KEST_TEST_REGEX=" + ShellQuote(c.pattern));
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(run.order.size(), c.ran) << run.output;
        EXPECT_EQ(run.output.find("names no test of this") != std::string::npos, c.status != 0)
            << run.output;
    }
}

TEST_F(Harness, ListsItsTestsWithTheLongOnesMarked)
{
    const std::string list = scratch_ / "probe.tests";
    ProbeRun run = Probe({"--gtest_filter=Probe.Passes:Probe/Numbered.Passes/1",
                          "--kest_list=" + list, "--kest_first=Probe/*"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(scratch_.Read("probe.tests"),
              "rest\tProbe.Passes\n"
              "first\tProbe/Numbered.Passes/1\n");
}

TEST_F(Harness, EachTestOfAnUnsandboxedProgramHasAProcessOfItsOwn)
{
    ProbeRun run = Probe({"--gtest_filter=Probe.ChangesItsProcess:Probe.FindsItsProcessAsItStarted",
                          "--kest_shard=1/1"},
                         "KEST_PROBE_PLAIN=1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.results["Probe.ChangesItsProcess"], "passed") << run.output;
    EXPECT_EQ(run.results["Probe.FindsItsProcessAsItStarted"], "passed") << run.output;
}

// A sandboxed program makes a sandbox for each of its tests, wherever it is
// started; without the rights to make one it runs no test.
TEST(SandboxedTests, RunOnlyInSandboxesOfTheirOwn)
{
    std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups " +
                          kest::test::ShellProgram(CORE_SANDBOX_TESTS) + " 2>&1";
    int status = -1;
    std::string output = kest::test::ShellOutput(command, status);
    EXPECT_EQ(status, 2) << output;
    EXPECT_NE(output.find("makes an appliance sandbox for each of its tests, which takes root"),
              std::string::npos)
        << output;
}
