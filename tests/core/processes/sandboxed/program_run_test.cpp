#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "program_run.h"
#include "support/appliance/appliance.h"

using kest::core::CommandText;
using kest::core::Program;

using kest::core::RunEnding;
using kest::core::RunOptions;
using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

std::vector<std::string> Sh(const std::string &line)
{
    return {"/bin/sh", "-c", line};
}

}  // namespace

TEST(ProgramRun, TellsHowTheProgramEnded)
{
    struct {
        const char *name;
        std::vector<std::string> argv;
        bool started, execFailed;
        int exitCode;
        bool killed;
    } cases[] = {
        {"exit 0", Sh("exit 0"), true, false, 0, false},
        {"exit 7", Sh("exit 7"), true, false, 7, false},
        {"killed", Sh("kill -9 $$"), true, false, -1, true},
        {"missing program", {"/bin/none"}, false, true, -1, false},
        {"not executable", {"/etc/hostname"}, false, true, -1, false},
        {"no words", {}, false, false, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RunEnding ending = kest::core::Run(c.argv);
        EXPECT_EQ(ending.started, c.started);
        EXPECT_EQ(ending.execFailed, c.execFailed);
        EXPECT_EQ(ending.ExitCode(), c.exitCode);
        EXPECT_EQ(ending.Succeeded(), c.exitCode == 0);
        EXPECT_EQ(ending.started && WIFSIGNALED(ending.status), c.killed);
        if (!c.started) {
            EXPECT_NE(ending.error, 0);
        }
    }
    EXPECT_EQ(kest::core::Run({"/bin/none"}).error, ENOENT);
}

TEST(ProgramRun, InputOutputAndErrorGoWhereTheOptionsSay)
{
    // A secret handed on standard input never stands in the arguments.
    RunOptions echo;
    echo.input = "s3cret\n";
    echo.out = RunOptions::Out::kCapture;
    echo.err = RunOptions::Err::kNull;
    std::string captured;
    EXPECT_TRUE(kest::core::Run(Sh("cat; echo oops >&2; tr '\\000' ' ' < /proc/$$/cmdline"), echo, &captured).Succeeded());
    EXPECT_EQ(captured, "s3cret\n/bin/sh -c cat; echo oops >&2; tr '\\000' ' ' < /proc/$$/cmdline ");

    RunOptions both;
    both.out = RunOptions::Out::kCapture;
    both.err = RunOptions::Err::kWithOutput;
    EXPECT_TRUE(kest::core::Run(Sh("echo out; echo err >&2"), both, &captured).Succeeded());
    EXPECT_EQ(captured, "out\nerr\n");

    RunOptions errOnly;
    errOnly.err = RunOptions::Err::kCapture;
    EXPECT_TRUE(kest::core::Run(Sh("echo out; echo err >&2"), errOnly, &captured).Succeeded());
    EXPECT_EQ(captured, "err\n");

    RunOptions toFile;
    toFile.out = RunOptions::Out::kFile;
    toFile.outFile = "/tmp/run.out";
    toFile.outFileMode = 0600;
    ASSERT_TRUE(kest::core::Run(Sh("echo one"), toFile).Succeeded());
    toFile.out = RunOptions::Out::kAppend;
    ASSERT_TRUE(kest::core::Run(Sh("echo two"), toFile).Succeeded());
    EXPECT_EQ(ReadFile("/tmp/run.out"), "one\ntwo\n");
    struct stat st;
    ASSERT_EQ(stat("/tmp/run.out", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Nothing reaches the caller's descriptors unless asked.
    RunOptions quiet;
    EXPECT_TRUE(kest::core::Run(Sh("test \"$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\" = "
                       "\"$(printf '/dev/null\\n/dev/null\\n/dev/null')\""),
                    quiet)
                    .Succeeded());
}

TEST(ProgramRun, AnOutputFileSomeoneElseLeftIsPutAsideNeverWrittenThrough)
{
    const struct {
        const char *what;
        void (*plant)();
    } cases[] = {
        {"a link", [] { ASSERT_EQ(symlink("/tmp/victim", "/tmp/planted"), 0); }},
        {"a second name", [] { ASSERT_EQ(link("/tmp/victim", "/tmp/planted"), 0); }},
        {"another user's file",
         [] {
             WriteFile("/tmp/planted", "kept\n");
             ASSERT_EQ(chown("/tmp/planted", 65534, 65534), 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *path : {"/tmp/planted", "/tmp/planted.untrusted.0"}) {
            unlink(path);
        }
        WriteFile("/tmp/victim", "kept\n");
        c.plant();
        for (RunOptions::Out out : {RunOptions::Out::kFile, RunOptions::Out::kAppend}) {
            RunOptions planted;
            planted.out = out;
            planted.outFile = "/tmp/planted";
            ASSERT_TRUE(kest::core::Run(Sh("echo written"), planted).Succeeded());
        }
        EXPECT_EQ(ReadFile("/tmp/victim"), "kept\n");
        EXPECT_EQ(ReadFile("/tmp/planted"), "written\nwritten\n");
        struct stat st = {};
        ASSERT_EQ(lstat("/tmp/planted", &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(lstat("/tmp/planted.untrusted.0", &st), 0) << "put aside";
    }
}

TEST(ProgramRun, RefusesWhatCannotBeDoneBeforeAnythingRuns)
{
    // An output file that cannot be had stops the program before it runs.
    ASSERT_EQ(mkdir("/tmp/out", 0755), 0);
    RunOptions unwritable;
    unwritable.out = RunOptions::Out::kFile;
    unwritable.outFile = "/tmp/out/missing/file";
    RunEnding ending = kest::core::Run(Sh("touch /tmp/ran"), unwritable);
    EXPECT_FALSE(ending.started);
    EXPECT_EQ(ending.error, ENOENT);
    EXPECT_NE(access("/tmp/ran", F_OK), 0);

    RunOptions tooMuch;
    tooMuch.input.assign(kest::core::kMaxRunInput + 1, 'x');
    EXPECT_EQ(kest::core::Run(Sh("true"), tooMuch).error, EINVAL);
    RunOptions twoReadBacks;
    twoReadBacks.out = RunOptions::Out::kCapture;
    twoReadBacks.err = RunOptions::Err::kCapture;
    EXPECT_EQ(kest::core::Run(Sh("true"), twoReadBacks).error, EINVAL);
}

TEST(ProgramRun, ACallerWithoutStandardDescriptorsStillHandsItsOwn)
{
    // With 0 to 2 closed, the pipes and files made for the child get those
    // numbers; they must still reach it as what the options say.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(0);
        close(1);
        close(2);
        RunOptions options;
        options.input = "in\n";
        options.out = RunOptions::Out::kFile;
        options.outFile = "/tmp/closed.out";
        _exit(kest::core::Run(Sh("cat"), options).Succeeded() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile("/tmp/closed.out"), "in\n");
}

TEST(ProgramRun, ATimeLimitStopsTheProgramAndKeepsWhatItPrinted)
{
    RunOptions limited;
    limited.timeoutSeconds = 1;
    limited.out = RunOptions::Out::kCapture;
    std::string captured;
    RunEnding ending = kest::core::Run(Sh("echo before; exec sleep 30"), limited, &captured);
    EXPECT_TRUE(ending.timedOut);
    EXPECT_FALSE(ending.Exited());
    EXPECT_EQ(captured, "before\n");

    ending = kest::core::Run(Sh("echo quick; exit 4"), limited, &captured);
    EXPECT_FALSE(ending.timedOut);
    EXPECT_EQ(ending.ExitCode(), 4);
    EXPECT_EQ(captured, "quick\n");
}

TEST(ProgramRun, AProgramIsReadAsItRunsAndTheEnvironmentIsAsAsked)
{
    setenv("PATH", "/usr/bin:/bin", 1);
    setenv("KEST_MARK", "inherited", 1);
    RunOptions piped;
    piped.out = RunOptions::Out::kPipe;
    piped.searchPath = true;
    Program program;
    ASSERT_TRUE(program.Start({"sh", "-c", "echo \"$KEST_MARK\"; echo second"}, piped));
    char line[64] = {};
    ASSERT_NE(fgets(line, sizeof line, program.OutputStream()), nullptr);
    EXPECT_STREQ(line, "inherited\n");
    ASSERT_NE(fgets(line, sizeof line, program.OutputStream()), nullptr);
    EXPECT_EQ(fgets(line, sizeof line, program.OutputStream()), nullptr);
    EXPECT_TRUE(program.Wait().Succeeded());

    RunOptions clean;
    clean.pathOnlyEnvironment = true;
    clean.newSession = true;
    clean.out = RunOptions::Out::kCapture;
    std::string captured;
    ASSERT_TRUE(kest::core::Run(Sh("tr '\\000' '\\n' < /proc/$$/environ; pwd"), clean, &captured).Succeeded());
    EXPECT_EQ(captured, "PATH=/usr/bin:/bin\n/\n");
}

TEST(ProgramRun, CommandTextJoinsTheWords)
{
    EXPECT_EQ(CommandText({"/sbin/mdadm", "-S", "/dev/md1"}, " > /dev/null 2>&1"),
              "/sbin/mdadm -S /dev/md1 > /dev/null 2>&1");
    EXPECT_EQ(CommandText({}), "");
}

TEST(ProgramRun, ADetachedProgramRunsOnAloneAndLeavesNoChild)
{
    RunOptions detached;
    detached.detach = true;
    Program program;
    ASSERT_TRUE(program.Start(Sh("sleep 0.3; echo $PPID $$ $(cut -d' ' -f6 /proc/$$/stat) > /tmp/detached"),
                              detached));
    EXPECT_TRUE(program.Wait().started);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child is left to reap";
    EXPECT_EQ(errno, ECHILD);
    for (int i = 0; i < 100 && access("/tmp/detached", F_OK) != 0; ++i) {
        usleep(50000);
    }
    usleep(50000);
    int parent = 0, pid = 0, session = 0;
    ASSERT_EQ(sscanf(ReadFile("/tmp/detached").c_str(), "%d %d %d", &parent, &pid, &session), 3);
    EXPECT_NE(parent, getpid());
    EXPECT_EQ(session, pid) << "not in a session of its own";

    Program missing;
    EXPECT_FALSE(missing.Start({"/bin/none"}, detached));
    EXPECT_TRUE(missing.Wait().execFailed);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}
