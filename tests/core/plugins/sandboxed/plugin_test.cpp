// The plugin scripts: which are collected, their order and environment, the
// time limit, failures and events outside the plugin folders.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "plugins/plugin_version_query.h"
#include "qlib_err.h"
#include "qlib_plugin.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

using kest::test::Exists;
using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

// Installs shell scripts in the plugin folders of one event and takes a plugin context through its
// life: QLIBPluginInit collects the scripts, the Set calls add arguments, QLIBPluginAction runs
// them and QLIBPluginExit ends it. The scripts report through files in /tmp, above all a run log
// that gets a line per action, and the tests compare those files and the captured syslog. The
// fixture plants an error state before each test and checks it afterwards, so calls that fail on
// purpose must leave it alone too.
constexpr const char *kEvent = "share_create";
constexpr const char *kRunLog = "/tmp/plugin.runs";

// A hook script that declares `version` and, when run for an action, records
// its name and argument before running `body`.
void InstallScript(const std::string &path, const std::string &version,
                   const std::string &body = "")
{
    WriteFile(path,
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then\n"
              "    " +
                  (version.empty() ? std::string(":") : "printf '%s\\n' '" + version + "'") +
                  "\n"
                  "    exit 0\n"
                  "fi\n"
                  "echo \"${0##*/} $*\" >> " +
                  kRunLog + "\n" + body + "\n",
              0755);
}

std::string LibexecPath(const std::string &name)
{
    // An empty name gives the event's folder itself, with a slash at its end.
    return std::string("/usr/libexec/") + kEvent + "/" + name;
}

std::string LocalLibexecPath(const std::string &name)
{
    return std::string("/usr/local/libexec/") + kEvent + "/" + name;
}

std::vector<std::string> Collected(const QLIBPLUGIN &ctx)
{
    std::vector<std::string> scripts;
    for (int i = 0; i < QLIBCSzListCount(ctx.pScripts); ++i) {
        // Copied into strings of their own, so the result does not depend on the context's list.
        scripts.emplace_back(QLIBCSzListItem(ctx.pScripts, i));
    }
    return scripts;
}

// True when an error line holds the fragment (its source lines vary).
bool ErrorLogged(const std::string &fragment)
{
    for (const std::string &text : kest::test::SyslogTexts(LOG_ERR)) {
        if (text.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> Lines(const std::string &path)
{
    std::vector<std::string> lines;
    // A missing file reads as no lines, the same as an empty one.
    if (!Exists(path)) {
        return lines;
    }
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class Plugins : public testing::Test {
protected:
    void SetUp() override
    {
        // A script name such as "h-$(touch ran)" would leave its file in the current folder if a
        // shell ever expanded it; from here that is /tmp/ran, where the tests look.
        ASSERT_EQ(chdir("/tmp"), 0);
        // Tests may share one sandbox: none sees another's scripts or traces.
        ASSERT_EQ(system("rm -rf /usr/libexec/share_create /usr/local/libexec/share_create "
                         "/usr/local/stray /tmp/plugin.runs /tmp/ran /tmp/env.* /tmp/*.pid"),
                  0);
        // Every call below must leave this as it is.
        QLIBCErrSet(0x2000, "caller.cpp", 77);
    }
    void TearDown() override
    {
        // Checked before the final QLIBPluginExit, so that call is not covered; the exits inside
        // the tests are.
        EXPECT_EQ(QLIBCErrGet(), 0x2000);
        EXPECT_STREQ(QLIBCErrGetFile(), "caller.cpp");
        EXPECT_EQ(QLIBCErrGetLine(), 77);
        QLIBPluginExit(&ctx_);
    }
    // Zeroed, since TearDown hands it to QLIBPluginExit even if the test stopped before its init.
    QLIBPLUGIN ctx_ = {};
};

}  // namespace

TEST_F(Plugins, ScriptsDeclaringACompatibleVersionAreCollected)
{
    struct {
        const char *name, *version;
        // What counts as compatible depends on the module: "share" takes 2.0 but neither 2.1 nor
        // 1.0, while "user" takes 1.0 and not 2.0. Blanks around the version are ignored.
        bool forShare, forUser;
    } scripts[] = {
        {"a-same", "2.0", true, false},
        {"b-newer-minor", "2.1", false, false},
        {"c-older-major", "1.0", false, true},
        {"d-blanks", "  2.0\t", true, false},
        {"e-silent", "", false, false},
        {"f-words", "two point oh", false, false},
        {"g-name; touch ran", "2.0", true, false},
        {"h-$(touch ran)", "2.0", true, false},
    };
    for (const auto &s : scripts) {
        InstallScript(LibexecPath(s.name), s.version);
    }
    kest::sandbox::MakeDirs(LibexecPath("subdir"));
    // Would answer with a version that "share" accepts, so only its mode keeps it out.
    WriteFile(LibexecPath("not-executable"), "#!/bin/sh\necho 2.0\n", 0644);

    for (const char *module : {"share", "user"}) {
        SCOPED_TRACE(module);
        std::vector<std::string> expected;
        for (const auto &s : scripts) {
            if (std::string(module) == "share" ? s.forShare : s.forUser) {
                // The table is in name order, so the comparison below checks the order of the
                // collected paths as well.
                expected.push_back(LibexecPath(s.name));
            }
        }
        ASSERT_EQ(QLIBPluginInit(module, kEvent, &ctx_), 0);
        EXPECT_EQ(ctx_.fInit, 1);
        EXPECT_EQ(Collected(ctx_), expected);
        QLIBPluginExit(&ctx_);
    }
    EXPECT_FALSE(Exists("/tmp/ran")) << "a script's name ran as a command";
    EXPECT_FALSE(Exists(kRunLog)) << "collecting runs no action";
}

TEST_F(Plugins, ScriptsRunInNameOrderWithTheirArgumentsAsEnvironment)
{
    // Created out of order so that the directory does not list them sorted.
    for (const char *name : {"30-last", "10-first", "20-middle"}) {
        // /proc/$$/environ holds the environment the script was started with, without what its
        // shell added later. Its entries end in NULs, so tr turns them into lines and sort fixes
        // their order.
        InstallScript(LibexecPath(name), "2.0",
                      std::string("tr '\\000' '\\n' < /proc/$$/environ | sort > /tmp/env.") + name);
    }
    // By name this would sort before 10-first, yet it is expected last: the scripts in
    // /usr/libexec all run before those in /usr/local/libexec, and names order them only within a
    // folder.
    InstallScript(LocalLibexecPath("05-local"), "2.0");

    ASSERT_EQ(QLIBPluginInit("share", kEvent, &ctx_), 0);
    ASSERT_EQ(QLIBPluginSetArg(&ctx_, "name", "foo bar"), 0);
    ASSERT_EQ(QLIBPluginSetIntArg(&ctx_, "vol", 1), 0);
    // Must reach the script as plain text; a shell expanding it on the way would create /tmp/ran.
    ASSERT_EQ(QLIBPluginSetArg(&ctx_, "comment", "$(touch /tmp/ran)"), 0);
    // Set in the caller and missing from the environment expected below: the scripts get a fixed
    // PATH and the arguments, and inherit nothing.
    setenv("KEST_SECRET", "caller only", 1);

    ASSERT_EQ(QLIBPluginAction(QLIB_PLUGIN_ACTION_PRE, &ctx_), 0);
    ASSERT_EQ(QLIBPluginAction(QLIB_PLUGIN_ACTION_POST, &ctx_), 0);
    EXPECT_EQ(Lines(kRunLog),
              (std::vector<std::string>{"10-first --pre", "20-middle --pre", "30-last --pre",
                                        "05-local --pre", "10-first --post", "20-middle --post",
                                        "30-last --post", "05-local --post"}));
    EXPECT_EQ(
        ReadFile("/tmp/env.20-middle"),
        "PATH=/sbin:/bin:/usr/sbin:/usr/bin:/usr/kest/sbin:/usr/kest/bin:/usr/local/sbin:/usr/local/bin\n"
        "comment=$(touch /tmp/ran)\n"
        "name=foo bar\n"
        "vol=1\n");
    EXPECT_FALSE(Exists("/tmp/ran"));
}

TEST_F(Plugins, ASlowScriptIsKilledAtTwoSecondsAndTheRestStillRun)
{
    // exec puts sleep in the shell's place, so the recorded pid is that of the process that has to
    // be killed.
    InstallScript(LibexecPath("1-slow"), "2.0", "echo $$ > /tmp/slow.pid; exec sleep 10");
    InstallScript(LibexecPath("2-quick"), "2.0", "exit 3");
    InstallScript(LibexecPath("3-vanishing"), "2.0");
    ASSERT_EQ(QLIBPluginInit("share", kEvent, &ctx_), 0);
    // Gone after it was collected, so it cannot be started when its turn comes.
    unlink(LibexecPath("3-vanishing").c_str());

    auto start = std::chrono::steady_clock::now();
    // Success although one script is killed, one exits with 3 and one is missing: no script's
    // failure fails the action.
    EXPECT_EQ(QLIBPluginAction(QLIB_PLUGIN_ACTION_PRE, &ctx_), 0);
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound shows that the slow script got its full two seconds, the upper one that the
    // limit ended it and the rest took under 0.8 s.
    EXPECT_GE(elapsed, 2.0);
    EXPECT_LT(elapsed, 2.8);
    EXPECT_EQ(Lines(kRunLog), (std::vector<std::string>{"1-slow --pre", "2-quick --pre"}));
    int slow = atoi(ReadFile("/tmp/slow.pid").c_str());
    // Signal 0 delivers nothing and only asks whether the pid exists. A killed child not yet
    // waited for would still count as existing, so this shows that it was reaped too.
    EXPECT_NE(kill(slow, 0), 0) << "the slow script was killed";
    EXPECT_TRUE(ErrorLogged(" Fail to execute service plugin script (" +
                            LibexecPath("3-vanishing") + " 4) [0x0700 plugin_action.cpp:"));
}

TEST_F(Plugins, FailuresAreLoggedButLeaveTheCallersErrorAlone)
{
    EXPECT_EQ(QLIBPluginInit("nosuchmodule", kEvent, &ctx_), -1);
    EXPECT_EQ(ctx_.fInit, 0);
    EXPECT_TRUE(ErrorLogged(
        " Plugin init Failed (module nosuchmodule envent share_create) [0x0D00 plugin_init.cpp:"));
    // A context whose initialisation failed runs nothing.
    InstallScript(LibexecPath("hook"), "2.0");
    EXPECT_EQ(QLIBPluginAction(QLIB_PLUGIN_ACTION_PRE, &ctx_), 0);
    EXPECT_FALSE(Exists(kRunLog));
    EXPECT_EQ(QLIBPluginExit(&ctx_), 0);

    EXPECT_EQ(QLIBPluginInit(nullptr, kEvent, &ctx_), -1);
    EXPECT_EQ(QLIBPluginInit("share", nullptr, &ctx_), -1);
    EXPECT_EQ(QLIBPluginInit("share", kEvent, nullptr), -1);

    ASSERT_EQ(QLIBPluginInit("share", kEvent, &ctx_), 0);
    // PATH and the LD_ names would decide which programs and libraries the scripts load. A name
    // with "=" would shift the border to the value: "a=b" with "x" gives "a=b=x", which reads as a
    // set to "b=x".
    struct {
        const char *name, *value;
    } refused[] = {
        {"PATH", "/tmp"},
        {"LD_PRELOAD", "/tmp/x.so"},
        {"LD_LIBRARY_PATH", "/tmp"},
        {"", "x"},
        {nullptr, "x"},
        {"name", nullptr},
        {"a=b", "x"},
        {"=", "x"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name ? r.name : "null");
        EXPECT_EQ(QLIBPluginSetArg(&ctx_, r.name, r.value), -1);
    }
    EXPECT_EQ(QLIBPluginSetIntArg(&ctx_, "PATH", 1), -1);
    EXPECT_EQ(QLIBPluginSetArg(nullptr, "name", "x"), -1);
    // The context is valid here, so it is the action number that is refused.
    EXPECT_EQ(QLIBPluginAction(6, &ctx_), -1);
    EXPECT_EQ(QLIBPluginAction(QLIB_PLUGIN_ACTION_PRE, nullptr), -1);

    // The arguments refused above did not stop the scripts.
    EXPECT_EQ(QLIBPluginAction(QLIB_PLUGIN_ACTION_POST, &ctx_), 0);
    EXPECT_EQ(Lines(kRunLog), std::vector<std::string>{"hook --post"});
    QLIBPluginExit(&ctx_);

    // A script killed by a signal is logged and passed over, as one that
    // cannot run: the action and the scripts after it go on.
    unlink(kRunLog);
    // Sorts before "hook", so the second line in the run log shows that the action went on after
    // the kill.
    InstallScript(LibexecPath("a-killed"), "2.0", "kill -9 $$");
    ASSERT_EQ(QLIBPluginInit("share", kEvent, &ctx_), 0);
    EXPECT_EQ(QLIBPluginAction(QLIB_PLUGIN_ACTION_POST, &ctx_), 0);
    EXPECT_EQ(Lines(kRunLog), (std::vector<std::string>{"a-killed --post", "hook --post"}));
    // The entry ends in 5 for a script killed by a signal, where the one that could not be started
    // gave 4.
    EXPECT_TRUE(ErrorLogged(" Fail to execute service plugin script (" + LibexecPath("a-killed") +
                            " 5) [0x"));

    EXPECT_EQ(QLIBPluginExit(nullptr), -1);
    EXPECT_EQ(QLIBPluginExit(&ctx_), 0);
    EXPECT_EQ(ctx_.fInit, 0);
    EXPECT_EQ(ctx_.pScripts, nullptr);
    unlink(kRunLog);
    EXPECT_EQ(QLIBPluginAction(QLIB_PLUGIN_ACTION_PRE, &ctx_), 0) << "after exit nothing runs";
    EXPECT_FALSE(Exists(kRunLog));
}

// An event names one folder in each plugin folder: a name that leads to
// another folder would collect and run what lies there.
TEST_F(Plugins, EventsOutsideThePluginFoldersAreRefused)
{
    // The two stray scripts lie where a bad event would lead: ".." below /usr/local/libexec is
    // /usr/local, which holds the first, while ".", "" and "/" stay in /usr/local/libexec, which
    // holds the second. Without the refusal they would be collected.
    InstallScript("/usr/local/stray", "2.0");
    InstallScript("/usr/local/libexec/stray", "2.0");
    // "share_create/" leads to the proper folder and is still refused: an event is a single name
    // without a slash.
    for (const char *event : {"..", ".", "", "../share_create", "share_create/", "/"}) {
        SCOPED_TRACE(std::string("event \"") + event + "\"");
        EXPECT_EQ(QLIBPluginInit("share", event, &ctx_), -1);
        EXPECT_EQ(ctx_.fInit, 0);
        EXPECT_EQ(Collected(ctx_), std::vector<std::string>{});
        EXPECT_TRUE(ErrorLogged(std::string(" Plugin init Failed (module share envent ") + event +
                                ") [0x0D00 plugin_init.cpp:"));
        QLIBPluginExit(&ctx_);
    }
}

// A script that never answers its version query is given up on, killed and
// passed over; it does not hold up the operation that runs the hooks.
TEST_F(Plugins, AScriptThatDoesNotAnswerItsVersionIsPassedOver)
{
    // A limit shared by the whole process, shortened so that the test need not wait the full time.
    // It is put back right after the init, before any ASSERT could leave the test early.
    kest::core::pluginVersionQueryMs = 300;
    // Not made by InstallScript, whose scripts answer the version query and exit; this one sleeps
    // whatever its argument.
    WriteFile(LibexecPath("1-hung"),
              "#!/bin/sh\n"
              "echo $$ > /tmp/hung.pid\n"
              "exec sleep 30\n",
              0755);
    InstallScript(LibexecPath("2-answers"), "2.0");

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(QLIBPluginInit("share", kEvent, &ctx_), 0);
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kest::core::pluginVersionQueryMs = 10000;
    // Far below the 30 seconds of the sleep, with room above the 300 ms limit for a busy machine.
    EXPECT_LT(elapsed, 2.0);
    EXPECT_EQ(Collected(ctx_), std::vector<std::string>{LibexecPath("2-answers")});
    int hung = atoi(ReadFile("/tmp/hung.pid").c_str());
    // atoi gives 0 for an empty text, and kill(0, 0) would ask about the test's own process group
    // and succeed.
    ASSERT_GT(hung, 0);
    EXPECT_NE(kill(hung, 0), 0) << "the hung script still runs";
    EXPECT_TRUE(ErrorLogged(" Plugin script did not answer --sdk-mod-ver in time: " +
                            LibexecPath("1-hung")));
}

namespace {

// The forks this process has made since the first call.
int ForksSoFar()
{
    // The handler is registered once, on the first call, so earlier forks are not counted. It sits
    // in the parent's slot and runs in this process after each fork(). A program started by vfork
    // does not run it, which is how the test tells a start from a copy.
    static int forks = 0;
    static const int registered = pthread_atfork(
        nullptr, [] { ++forks; }, nullptr);
    EXPECT_EQ(registered, 0);
    return forks;
}

}  // namespace

// A fork of a large caller costs milliseconds: an event's scripts are
// started as programs of their own, and an event without scripts, the usual
// case, starts nothing.
TEST_F(Plugins, AnEventWithoutScriptsStartsNoProcess)
{
    struct {
        const char *what;
        void (*install)();
    } cases[] = {
        {"no plugin folder", [] {}},
        {"an empty plugin folder", [] { kest::sandbox::MakeDirs(LibexecPath("")); }},
        {"only scripts that are not collected",
         [] {
             InstallScript(LibexecPath("older"), "1.0");
             WriteFile(LibexecPath("not-executable"), "#!/bin/sh\necho 2.0\n", 0644);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case installed, so each case starts without the event's
        // folder.
        ASSERT_EQ(system("rm -rf /usr/libexec/share_create"), 0);
        c.install();
        ASSERT_EQ(QLIBPluginInit("share", kEvent, &ctx_), 0);
        ASSERT_EQ(Collected(ctx_), std::vector<std::string>{});
        // Taken after the init, which asks scripts such as "older" for their version; only the two
        // actions are measured.
        const int before = ForksSoFar();
        EXPECT_EQ(QLIBPluginAction(QLIB_PLUGIN_ACTION_PRE, &ctx_), 0);
        EXPECT_EQ(QLIBPluginAction(QLIB_PLUGIN_ACTION_POST, &ctx_), 0);
        EXPECT_EQ(ForksSoFar(), before);
        QLIBPluginExit(&ctx_);
    }
    // One collected script: the action runs it, without a copy of the caller.
    InstallScript(LibexecPath("hook"), "2.0");
    ASSERT_EQ(QLIBPluginInit("share", kEvent, &ctx_), 0);
    const int before = ForksSoFar();
    EXPECT_EQ(QLIBPluginAction(QLIB_PLUGIN_ACTION_POST, &ctx_), 0);
    EXPECT_EQ(ForksSoFar(), before);
    // Shows that the script did run, so the unchanged count is not owed to an action that started
    // nothing.
    EXPECT_EQ(Lines(kRunLog), std::vector<std::string>{"hook --post"});
}
