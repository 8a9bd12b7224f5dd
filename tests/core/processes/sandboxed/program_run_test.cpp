// The program runner: how a program ended, its input, output and errors, the
// options refused, the time limit and the group kill, detached and released
// programs, the descriptors it gets, the search on PATH, the command text.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "exec_rewrite.h"
#include "owned_ptr.h"
#include "path_parts.h"
#include "program_run.h"
#include "qlib_lock.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/appliance/named_process.h"
#include "support/harness/child_run.h"
#include "support/harness/scratch_dir.h"
#include "support/harness/syscall_filter.h"
#include "support/harness/test_pauses.h"
#include "unique_fd.h"

using kest::core::CommandText;
using kest::core::Program;

using kest::core::RunEnding;
using kest::core::RunOptions;
using kest::test::ProcessGone;
using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

// The whole line is one argument, so quotes, redirections and variables in it are the shell's to
// read, and `$$` in it is the pid of the very process the runner started.
std::vector<std::string> Sh(const std::string &line)
{
    return {"/bin/sh", "-c", line};
}

// The exit status or -1, as the domain and service code judge a tool.
int ExitCodeOf(const std::vector<std::string> &argv, const RunOptions &options,
               std::string *captured = nullptr)
{
    // -1 stands alike for a refused start, a failed exec and an end by a signal. Tests that must
    // tell these apart call Run themselves and look at the RunEnding.
    return kest::core::Run(argv, options, captured).ExitCode();
}

}  // namespace

TEST(ProgramRun, TellsHowTheProgramEnded)
{
    // ExitCode and Result part ways on a failed exec: /bin/none gives -1 from the first and 255
    // from the second. A real `exit 255` gives 255 from both, so only execFailed tells it from a
    // failed exec. A killed program and an empty argument vector give -1 from both.
    struct {
        const char *name;
        std::vector<std::string> argv;
        bool started, execFailed;
        int exitCode;
        bool killed;
        int result;  // what the exec calls return
    } cases[] = {
        {"exit 0", Sh("exit 0"), true, false, 0, false, 0},
        {"exit 7", Sh("exit 7"), true, false, 7, false, 7},
        {"exit 127", Sh("exit 127"), true, false, 127, false, 127},
        {"exit 255", Sh("exit 255"), true, false, 255, false, 255},
        {"killed", Sh("kill -9 $$"), true, false, -1, true, -1},
        {"terminated", Sh("kill -TERM $$"), true, false, -1, true, -1},
        {"missing program", {"/bin/none"}, false, true, -1, false, 255},
        {"not executable", {"/etc/hostname"}, false, true, -1, false, 255},
        {"no words", {}, false, false, -1, false, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RunEnding ending = kest::core::Run(c.argv);
        EXPECT_EQ(ending.started, c.started);
        EXPECT_EQ(ending.execFailed, c.execFailed);
        EXPECT_EQ(ending.ExitCode(), c.exitCode);
        EXPECT_EQ(ending.Succeeded(), c.exitCode == 0);
        // The status means something only for a program that started, so `started` is asked first.
        EXPECT_EQ(ending.started && WIFSIGNALED(ending.status), c.killed);
        EXPECT_EQ(ending.Result(), c.result);
        // An ending without a start must carry a reason. This holds for the row without any words
        // too, where no exec was tried.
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
    // The output has two parts: cat copies the input, then tr prints the shell's argument list
    // with the NUL after each argument turned into a blank, hence the blank at the very end. The
    // secret shows up once, before "/bin/sh", so it came by standard input alone. "oops" went to
    // /dev/null.
    EXPECT_TRUE(kest::core::Run(Sh("cat; echo oops >&2; tr '\\000' ' ' < /proc/$$/cmdline"), echo,
                                &captured)
                    .Succeeded());
    EXPECT_EQ(captured,
              "s3cret\n/bin/sh -c cat; echo oops >&2; tr '\\000' ' ' < /proc/$$/cmdline ");

    RunOptions both;
    both.out = RunOptions::Out::kCapture;
    both.err = RunOptions::Err::kWithOutput;
    EXPECT_TRUE(kest::core::Run(Sh("echo out; echo err >&2"), both, &captured).Succeeded());
    EXPECT_EQ(captured, "out\nerr\n");

    // Out is left at its default, so "out" is dropped. The exact match also shows that a run
    // replaces what `captured` held from the run before instead of adding to it.
    RunOptions errOnly;
    errOnly.err = RunOptions::Err::kCapture;
    EXPECT_TRUE(kest::core::Run(Sh("echo out; echo err >&2"), errOnly, &captured).Succeeded());
    EXPECT_EQ(captured, "err\n");

    RunOptions toFile;
    toFile.out = RunOptions::Out::kFile;
    toFile.outFile = "/tmp/run.out";
    toFile.outFileMode = 0600;
    ASSERT_TRUE(kest::core::Run(Sh("echo one"), toFile).Succeeded());
    // The second run needs the file the first one made: kAppend keeps "one" and adds "two". Going
    // back to kFile would start the file afresh.
    toFile.out = RunOptions::Out::kAppend;
    ASSERT_TRUE(kest::core::Run(Sh("echo two"), toFile).Succeeded());
    EXPECT_EQ(ReadFile("/tmp/run.out"), "one\ntwo\n");
    struct stat st;
    ASSERT_EQ(stat("/tmp/run.out", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Nothing reaches the caller's descriptors unless asked.
    RunOptions quiet;
    // The links are read through `$$`, which stays the outer shell's pid even inside `$( )`.
    // Through /proc/self, readlink would see its own output, the pipe of the substitution. That
    // substitution also strips the last newline, so the printf on the other side ends without one.
    EXPECT_TRUE(
        kest::core::Run(Sh("test \"$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\" = "
                           "\"$(printf '/dev/null\\n/dev/null\\n/dev/null')\""),
                        quiet)
            .Succeeded());
}

TEST(ProgramRun, AnOutputFileSomeoneElseLeftIsPutAsideNeverWrittenThrough)
{
    // What stood there stays beside the name, but a second name of root's
    // own file, which is only dropped.
    const struct {
        const char *what;
        // Each plant puts something at /tmp/planted after /tmp/victim was written, as two of them
        // need the victim to be there. An ASSERT inside leaves only the lambda: the test is marked
        // failed, but the row goes on.
        void (*plant)();
        size_t aside;
    } cases[] = {
        {"a link", [] { ASSERT_EQ(symlink("/tmp/victim", "/tmp/planted"), 0); }, 1},
        {"a second name", [] { ASSERT_EQ(link("/tmp/victim", "/tmp/planted"), 0); }, 0},
        {"another user's file",
         [] {
             WriteFile("/tmp/planted", "kept\n");
             // Giving a file to another user takes root, and the owner check further down expects
             // uid 0 as well, so this test has to run as root.
             ASSERT_EQ(chown("/tmp/planted", 65534, 65534), 0);
         },
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The entries beside the name are counted at the end of each row, so what an earlier row
        // left there must be gone first.
        kest::test::ClearName("/tmp/planted");
        WriteFile("/tmp/victim", "kept\n");
        c.plant();
        // The two runs meet different things: kFile finds what was planted and puts a new file in
        // its place, then kAppend finds that new file and adds to it. Hence "written" stands there
        // twice, and the second run puts nothing more aside.
        for (RunOptions::Out out : {RunOptions::Out::kFile, RunOptions::Out::kAppend}) {
            RunOptions planted;
            planted.out = out;
            planted.outFile = "/tmp/planted";
            ASSERT_TRUE(kest::core::Run(Sh("echo written"), planted).Succeeded());
        }
        EXPECT_EQ(ReadFile("/tmp/victim"), "kept\n");
        EXPECT_EQ(ReadFile("/tmp/planted"), "written\nwritten\n");
        struct stat st = {};
        // lstat looks at the name itself, so a link still standing there would not pass for the
        // file it points to. The link count of 1 shows that the file no longer shares its inode
        // with the victim.
        ASSERT_EQ(lstat("/tmp/planted", &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(kest::test::EntriesBeside("/tmp/planted").size(), c.aside) << "put aside";
        EXPECT_EQ(kest::test::RootLeftovers("/tmp/planted"), std::vector<std::string>{});
    }
}

TEST(ProgramRun, RefusesWhatCannotBeDoneBeforeAnythingRuns)
{
    // An output file that cannot be had stops the program before it runs.
    ASSERT_EQ(mkdir("/tmp/out", 0755), 0);
    RunOptions unwritable;
    unwritable.out = RunOptions::Out::kFile;
    unwritable.outFile = "/tmp/out/missing/file";
    // The touch is the witness: had the shell been started at all, /tmp/ran would exist. The same
    // mark serves for the combinations below.
    RunEnding ending = kest::core::Run(Sh("touch /tmp/ran"), unwritable);
    EXPECT_FALSE(ending.started);
    EXPECT_EQ(ending.error, ENOENT);
    EXPECT_NE(access("/tmp/ran", F_OK), 0);

    RunOptions tooMuch;
    // One byte over the limit is the shortest input refused. An input of exactly kMaxRunInput
    // bytes is accepted, as TheInputReachesStandardInputOnly shows.
    tooMuch.input.assign(kest::core::kMaxRunInput + 1, 'x');
    EXPECT_EQ(kest::core::Run(Sh("true"), tooMuch).error, EINVAL);
    RunOptions twoReadBacks;
    // Run has one string to hand text back in, so output and errors cannot both be read back
    // separately. To get the two together, errors go kWithOutput.
    twoReadBacks.out = RunOptions::Out::kCapture;
    twoReadBacks.err = RunOptions::Err::kCapture;
    EXPECT_EQ(kest::core::Run(Sh("true"), twoReadBacks).error, EINVAL);

    // Options that cannot mean anything together run nothing.
    const struct {
        const char *name;
        unsigned flags;
        RunOptions::Out out;
        RunOptions::Err err;
        unsigned long timeoutMillis;
        bool refused;
    } combinations[] = {
        {"detached, output read back", RunOptions::kDetach, RunOptions::Out::kCapture,
         RunOptions::Err::kNull, 0, true},
        {"detached, output piped", RunOptions::kDetach, RunOptions::Out::kPipe,
         RunOptions::Err::kNull, 0, true},
        {"detached, errors read back", RunOptions::kDetach, RunOptions::Out::kNull,
         RunOptions::Err::kCapture, 0, true},
        {"detached, time limit", RunOptions::kDetach, RunOptions::Out::kNull,
         RunOptions::Err::kNull, 5000, true},
        {"detached, own group", RunOptions::kDetach | RunOptions::kOwnProcessGroup,
         RunOptions::Out::kNull, RunOptions::Err::kNull, 0, true},
        {"own group, new session", RunOptions::kOwnProcessGroup | RunOptions::kNewSession,
         RunOptions::Out::kNull, RunOptions::Err::kNull, 0, true},
        {"detached, new session", RunOptions::kDetach | RunOptions::kNewSession,
         RunOptions::Out::kNull, RunOptions::Err::kNull, 0, false},
        {"own group, time limit, read back", RunOptions::kOwnProcessGroup,
         RunOptions::Out::kCapture, RunOptions::Err::kNull, 5000, false},
        {"every flag that goes with the others",
         RunOptions::kKeepCallerStandard | RunOptions::kSearchPath |
             RunOptions::kPathOnlyEnvironment | RunOptions::kNewSession,
         RunOptions::Out::kCapture, RunOptions::Err::kWithOutput, 5000, false},
    };
    for (const auto &c : combinations) {
        SCOPED_TRACE(c.name);
        // The mark of an accepted row would make the next refused row look as if it had run.
        unlink("/tmp/ran");
        RunOptions options;
        options.flags = c.flags;
        options.out = c.out;
        options.err = c.err;
        options.timeoutMillis = c.timeoutMillis;
        // Start and Wait are called apart, not through Run, to see both that Start returns false
        // on a refusal and that Wait afterwards still tells the reason.
        Program program;
        EXPECT_EQ(program.Start(Sh("touch /tmp/ran"), options), !c.refused);
        RunEnding ending = program.Wait();
        EXPECT_EQ(ending.error, c.refused ? EINVAL : 0);
        if (c.flags & RunOptions::kDetach) {
            // Wait returns before a detached program is done, so its mark may come late: up to 100
            // looks 20 ms apart, 2 seconds in all. A refused row does not poll, since nothing is
            // expected to appear.
            for (int i = 0; i < 100 && !c.refused && access("/tmp/ran", F_OK) != 0; ++i) {
                usleep(20000);
            }
        }
        EXPECT_EQ(access("/tmp/ran", F_OK) == 0, !c.refused);
    }
}

TEST(ProgramRun, ACallerWithoutStandardDescriptorsStillHandsItsOwn)
{
    // With 0 to 2 closed (as daemons may be started), the pipes and files
    // made for the child get those numbers; they must still reach it as what
    // the options say, not /dev/null over them.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // An open takes the lowest free number, so from here on whatever the runner opens first
        // lands on 0, 1 and 2. This is done in a forked child so that the test program keeps its
        // own standard descriptors.
        close(0);
        close(1);
        close(2);
        RunOptions options;
        options.input = "in\n";
        options.out = RunOptions::Out::kFile;
        options.outFile = "/tmp/closed.out";
        bool toFile = kest::core::Run(Sh("cat"), options).Succeeded();
        RunOptions readBack;
        readBack.out = RunOptions::Out::kCapture;
        readBack.input = "word\n";
        std::string output;
        int status = ExitCodeOf({"/bin/cat"}, readBack, &output);
        // A failed expectation in the child would not reach the parent's test result, so the
        // second run's outcome goes out through a file as "status:output", here "0:word", and the
        // first run's through the exit status.
        WriteFile("/tmp/closed.seen", std::to_string(status) + ":" + output);
        // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
        // which would otherwise be written a second time.
        _exit(toFile ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile("/tmp/closed.out"), "in\n");
    EXPECT_EQ(ReadFile("/tmp/closed.seen"), "0:word\n");
}

TEST(ProgramRun, ATimeLimitStopsTheProgramAndKeepsWhatItPrinted)
{
    RunOptions limited;
    limited.timeoutSeconds = 1;
    limited.out = RunOptions::Out::kCapture;
    std::string captured;
    // Set up before the run so that the pauses made while stopping the program are counted. The
    // count is read right after the first run, before the second one could add to it.
    kest::test::TestPauses pauses;
    // With exec the sleep takes the shell's place, so the process the limit stops is the sleep
    // itself. A sleep left behind as the shell's child would keep the write end of the output pipe
    // open for up to 30 seconds.
    RunEnding ending = kest::core::Run(Sh("echo before; exec sleep 30"), limited, &captured);
    EXPECT_TRUE(ending.timedOut);
    EXPECT_FALSE(ending.Exited());
    EXPECT_EQ(captured, "before\n");
    EXPECT_EQ(pauses.Microseconds(), 500u) << "SIGTERM, a pause of 500 microseconds, SIGKILL";

    // The same options again: a program that ends within its second is not marked as timed out and
    // keeps its own exit code, and the text of the stopped run is gone from `captured`.
    ending = kest::core::Run(Sh("echo quick; exit 4"), limited, &captured);
    EXPECT_FALSE(ending.timedOut);
    EXPECT_EQ(ending.ExitCode(), 4);
    EXPECT_EQ(captured, "quick\n");
}

TEST(ProgramRun, AProgramIsReadAsItRunsAndTheEnvironmentIsAsAsked)
{
    // Both variables are set here so that the environments printed below can be compared word for
    // word. KEST_MARK is the probe: it shows up when the caller's environment is inherited and
    // must be missing when PATH alone is asked for.
    setenv("PATH", "/usr/bin:/bin", 1);
    setenv("KEST_MARK", "inherited", 1);
    RunOptions piped;
    piped.out = RunOptions::Out::kPipe;
    piped.flags = RunOptions::kSearchPath;
    Program program;
    ASSERT_TRUE(program.Start({"sh", "-c", "echo \"$KEST_MARK\"; echo second"}, piped));
    char line[64] = {};
    // With kPipe the caller reads the stream itself between Start and Wait. The two lines come one
    // by one, and the third fgets returns null because the program has closed its end, so Wait
    // finds nothing left unread.
    ASSERT_NE(fgets(line, sizeof line, program.OutputStream()), nullptr);
    EXPECT_STREQ(line, "inherited\n");
    ASSERT_NE(fgets(line, sizeof line, program.OutputStream()), nullptr);
    EXPECT_EQ(fgets(line, sizeof line, program.OutputStream()), nullptr);
    EXPECT_TRUE(program.Wait().Succeeded());

    RunOptions clean;
    clean.flags = RunOptions::kPathOnlyEnvironment | RunOptions::kNewSession;
    clean.out = RunOptions::Out::kCapture;
    std::string captured;
    // Entries in /proc/$$/environ end in NUL, which tr turns into newlines. The lone "/" after
    // them is from pwd: with these flags the program starts in the root folder.
    ASSERT_TRUE(kest::core::Run(Sh("tr '\\000' '\\n' < /proc/$$/environ; pwd"), clean, &captured)
                    .Succeeded());
    EXPECT_EQ(captured, "PATH=/usr/bin:/bin\n/\n");

    // An environment of its own: that one alone, whatever the caller's.
    RunOptions own = clean;
    own.flags = RunOptions::kNewSession;
    // The entries reach the program in this order and as they stand, an empty value included.
    // KEST_MARK shows the given value, not the "inherited" one set in the caller.
    own.environment = {"PATH=/bin", "KEST_MARK=its own", "EMPTY="};
    ASSERT_TRUE(
        kest::core::Run(Sh("tr '\\000' '\\n' < /proc/$$/environ"), own, &captured).Succeeded());
    EXPECT_EQ(captured, "PATH=/bin\nKEST_MARK=its own\nEMPTY=\n");
    // It says what the environment is: PATH alone as well cannot be.
    own.flags = RunOptions::kPathOnlyEnvironment;
    kest::core::RunEnding refused = kest::core::Run(Sh("true"), own);
    EXPECT_FALSE(refused.started);
    EXPECT_EQ(refused.error, EINVAL);
}

TEST(ProgramRun, CommandTextQuotesWhatAShellWouldReadOtherwise)
{
    // The second argument is added as it is, without quoting, so that redirections in it work. It
    // must therefore be text meant for the shell, never a word to be passed on.
    EXPECT_EQ(CommandText({"/sbin/mdadm", "-S", "/dev/md1"}, " > /dev/null 2>&1"),
              "/sbin/mdadm -S /dev/md1 > /dev/null 2>&1");
    EXPECT_EQ(CommandText({}), "");
    // A word of plain characters stays bare, and an empty word becomes '' so that it is not lost.
    // A quote inside a word closes the quoting, stands escaped and opens it again: it's gives
    // 'it'\''s'. "A=1" is quoted only as the first word, where the shell would take it for an
    // assignment. "B=2" and "--name=lv_1" further on stay bare.
    const struct {
        std::vector<std::string> argv;
        const char *text;
    } cases[] = {
        {{"/sbin/lvcreate", "-l", "100%FREE", "--name=lv_1", "vg@x:1,2+3"},
         "/sbin/lvcreate -l 100%FREE --name=lv_1 vg@x:1,2+3"},
        {{"/bin/echo", "two words", "", "it's"}, "/bin/echo 'two words' '' 'it'\\''s'"},
        {{"/bin/echo", "$HOME", "*", "a;b", "~", "#", "x\ny", "\"\\"},
         "/bin/echo '$HOME' '*' 'a;b' '~' '#' 'x\ny' '\"\\'"},
        {{"A=1", "B=2"}, "'A=1' B=2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CommandText(c.argv), c.text);
    }
    // What the shell makes of the line is the argument vector again.
    std::vector<std::string> words = {"/bin/sh", "-c", "printf '[%s]' \"$@\"", "sh"};
    for (const auto &c : cases) {
        words.insert(words.end(), c.argv.begin(), c.argv.end());
    }
    RunOptions io;
    io.out = RunOptions::Out::kCapture;
    std::string direct, throughShell;
    ASSERT_TRUE(kest::core::Run(words, io, &direct).Succeeded());
    // The direct run hands the words over without any shell reading them, this one has a shell
    // parse the quoted line first. Equal output means that the quoting survived the parsing.
    ASSERT_TRUE(kest::core::Run(Sh(CommandText(words)), io, &throughShell).Succeeded());
    EXPECT_EQ(throughShell, direct);
}

TEST(ProgramRun, ADetachedProgramRunsOnAloneAndLeavesNoChild)
{
    RunOptions detached;
    detached.flags = RunOptions::kDetach;
    Program program;
    // The program writes down its parent, its own pid and the sixth field of its stat line, the
    // session id. The sleep keeps it running while the checks for a left child are made.
    ASSERT_TRUE(program.Start(
        Sh("sleep 0.3; echo $PPID $$ $(cut -d' ' -f6 /proc/$$/stat) > /tmp/detached"), detached));
    EXPECT_TRUE(program.Wait().started);
    // With WNOHANG, a child still running would give 0 and an ended one its pid. Only a caller
    // with no child at all gets -1 and ECHILD, although the program is still asleep at this point.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child is left to reap";
    EXPECT_EQ(errno, ECHILD);
    for (int i = 0; i < 100 && access("/tmp/detached", F_OK) != 0; ++i) {
        usleep(50000);
    }
    // The shell creates the file for the redirection before echo writes to it, so the file can be
    // there and still be empty. The extra pause covers that gap.
    usleep(50000);
    int parent = 0, pid = 0, session = 0;
    ASSERT_EQ(sscanf(ReadFile("/tmp/detached").c_str(), "%d %d %d", &parent, &pid, &session), 3);
    EXPECT_NE(parent, getpid());
    // The leader of a session has a pid equal to the session id.
    EXPECT_EQ(session, pid) << "not in a session of its own";

    // A failed exec is still told to the caller when the program is detached, and here too no
    // child is left behind.
    Program missing;
    EXPECT_FALSE(missing.Start({"/bin/none"}, detached));
    EXPECT_TRUE(missing.Wait().execFailed);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(ProgramRun, TheInputReachesStandardInputOnly)
{
    RunOptions io;
    io.out = RunOptions::Out::kCapture;
    io.input = "s3cret word\n";
    std::string output;
    // `$#` printed as 0 shows that the text did not come as an argument as well.
    EXPECT_EQ(ExitCodeOf({"/bin/sh", "-c", "read p; echo \"[$p] $#\""}, io, &output), 0);
    EXPECT_EQ(output, "[s3cret word] 0\n");
    // A tool that never reads it neither blocks nor breaks the caller.
    io.input = std::string(kest::core::kMaxRunInput, 'x');
    EXPECT_EQ(ExitCodeOf({"/bin/sh", "-c", "exit 4"}, io, &output), 4);
    io.input += "x";
    EXPECT_EQ(ExitCodeOf({"/bin/true"}, io), -1) << "more than fits the pipe";
    // Without input the tool reads the end at once.
    io.input.clear();
    EXPECT_EQ(ExitCodeOf({"/bin/sh", "-c", "cat; echo end"}, io, &output), 0);
    EXPECT_EQ(output, "end\n");
}

TEST(ProgramRun, OutputAndErrorsGoWhereAsked)
{
    kest::test::ScratchDir dir;
    const std::string file = dir / "out";
    const std::vector<std::string> both = {"/bin/sh", "-c", "echo out; echo err >&2"};
    // `captured` is what must be read back, `file` what the output file must hold afterwards. Null
    // means that the run must leave the file alone.
    const struct {
        RunOptions::Out out;
        RunOptions::Err err;
        const char *captured;
        const char *file;
    } cases[] = {
        {RunOptions::Out::kCapture, RunOptions::Err::kNull, "out\n", nullptr},
        {RunOptions::Out::kNull, RunOptions::Err::kCapture, "err\n", nullptr},
        {RunOptions::Out::kCapture, RunOptions::Err::kWithOutput, "out\nerr\n", nullptr},
        {RunOptions::Out::kFile, RunOptions::Err::kNull, "", "out\n"},
        {RunOptions::Out::kFile, RunOptions::Err::kWithOutput, "", "out\nerr\n"},
        {RunOptions::Out::kAppend, RunOptions::Err::kNull, "", "before\nout\n"},
    };
    for (const auto &c : cases) {
        // The number shown on a failure is the `out` value times ten plus the `err` value.
        SCOPED_TRACE(static_cast<int>(c.out) * 10 + static_cast<int>(c.err));
        // Every row starts from the same earlier content, which tells the modes apart: kFile
        // replaces "before", kAppend adds after it, and the others leave it, although outFile is
        // set for them too.
        dir.Write("out", "before\n");
        RunOptions io;
        io.out = c.out;
        io.err = c.err;
        io.outFile = file;
        // The old text must go even when nothing is read back: the rows that write to a file
        // expect an empty string, not "stale".
        std::string captured = "stale";
        EXPECT_EQ(ExitCodeOf(both, io, &captured), 0);
        EXPECT_EQ(captured, c.captured);
        EXPECT_EQ(dir.Read("out"), c.file != nullptr ? c.file : "before\n");
    }
    RunOptions both_;
    both_.out = RunOptions::Out::kCapture;
    both_.err = RunOptions::Err::kCapture;
    EXPECT_EQ(ExitCodeOf(both, both_), -1) << "one text is read back";
}

TEST(ProgramRun, AnOutputFileGetsItsModeAndNoLinkIsFollowed)
{
    kest::test::ScratchDir dir;
    dir.Write("log", "old\n");
    // A known mode, whatever the umask. Finding 0600 afterwards shows that outFileMode is put on a
    // file that already existed, not only on one newly made.
    chmod((dir / "log").c_str(), 0644);
    RunOptions io;
    io.out = RunOptions::Out::kAppend;
    io.outFile = dir / "log";
    io.outFileMode = 0600;
    ASSERT_EQ(ExitCodeOf({"/bin/echo", "new"}, io), 0);
    struct stat st;
    ASSERT_EQ(stat((dir / "log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(dir.Read("log"), "old\nnew\n");

    dir.Write("target", "kept\n");
    ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    io.out = RunOptions::Out::kFile;
    io.outFile = dir / "link";
    // Here the run fails and the link stays unfollowed, unlike the link planted in /tmp in the
    // test above, which is put aside and replaced.
    EXPECT_EQ(ExitCodeOf({"/bin/echo", "new"}, io), -1);
    EXPECT_EQ(dir.Read("target"), "kept\n");
    io.outFile = dir / "no/such/folder";
    EXPECT_EQ(ExitCodeOf({"/bin/echo", "new"}, io), -1);
}

namespace {

// Starts `line` and waits (without a time limit of its own) until it has
// written the file `ready`.
void StartAndAwait(Program &program, const std::string &line, const RunOptions &options,
                   const char *ready)
{
    // A file left by an earlier run would end the wait below before this program had got anywhere.
    unlink(ready);
    ASSERT_TRUE(program.Start(Sh(line), options));
    // Up to 1000 looks 10 ms apart, about 10 seconds. The ASSERTs here leave only this helper, so
    // a caller carries on after a failure. The file existing does not mean that its content is
    // written yet.
    for (int i = 0; i < 1000 && access(ready, F_OK) != 0; ++i) {
        usleep(10000);
    }
    ASSERT_EQ(access(ready, F_OK), 0) << "never got going";
}

}  // namespace

TEST(ProgramRun, TheTimeLimitStopsTheWholeGroupOnlyWhenItHasOneOfItsOwn)
{
    for (bool ownGroup : {true, false}) {
        SCOPED_TRACE(ownGroup ? "own group" : "the caller's group");
        RunOptions options;
        options.flags = ownGroup ? RunOptions::kOwnProcessGroup : 0;
        // Past before the wait begins: the wait stops it at once.
        options.timeoutMillis = 1;
        Program program;
        // The shell starts the sleep in the background, writes down its pid and waits for it. The
        // sleep is thus the child of the program and not of the test, and stopping the shell alone
        // does not end it.
        StartAndAwait(program, "sleep 30 & echo $! > /tmp/left.pid; wait", options,
                      "/tmp/left.pid");
        pid_t left = 0;
        // The shell may not have finished its line yet.
        for (int i = 0; i < 1000 && left <= 0; ++i) {
            // The file may still be empty when it is first seen; atoi then gives 0, which counts
            // as not there yet.
            left = atoi(ReadFile("/tmp/left.pid").c_str());
            if (left <= 0) {
                usleep(10000);
            }
        }
        ASSERT_GT(left, 0);
        RunEnding ending = program.Wait();
        EXPECT_TRUE(ending.timedOut);
        EXPECT_TRUE(ending.started && WIFSIGNALED(ending.status));
        if (ownGroup) {
            // The sleep is not this process's child, so its end cannot be waited for, only looked
            // for until it is gone.
            for (int i = 0; i < 1000 && !ProcessGone(left); ++i) {
                usleep(10000);
            }
            EXPECT_TRUE(ProcessGone(left)) << "what it started lives on";
        } else {
            // Without a group of its own the program shares the caller's, and a signal to that
            // group would hit this test as well. So only the program itself is stopped. What it
            // had started lives on and is killed by hand here, or it would sleep out its 30
            // seconds.
            EXPECT_FALSE(ProcessGone(left));
            kill(left, SIGKILL);
        }
    }
}

TEST(ProgramRun, EndedTellsWithoutWaitingAndOnceItHasEnded)
{
    int gate[2];
    // The program's `read` blocks until the write end is closed everywhere. Close-on-exec keeps a
    // copy of that end out of the program, which would otherwise hold its own input open.
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    RunOptions options;
    options.inputFd = gate[0];
    Program program;
    ASSERT_TRUE(program.Start(Sh("read line; exit 3"), options));
    close(gate[0]);
    RunEnding ending;
    EXPECT_FALSE(program.Ended(&ending)) << "it waits on its input";
    // Closing the last write end gives the program the end of its input. `read` then fails, but
    // the `exit 3` after it runs all the same.
    close(gate[1]);
    bool ended = false;
    for (int i = 0; i < 1000 && !(ended = program.Ended(&ending)); ++i) {
        usleep(10000);
    }
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ending.started);
    EXPECT_EQ(ending.ExitCode(), 3);
    // Once its status is taken the pid may be given to another process, so it is no longer handed
    // out. Ended and Wait go on answering from the ending they have.
    EXPECT_EQ(program.Pid(), -1);
    EXPECT_TRUE(program.Ended(&ending)) << "and stays ended";
    EXPECT_EQ(program.Wait().ExitCode(), 3);

    // Its status taken by another waiter: ended, not started, with why.
    Program taken;
    ASSERT_TRUE(taken.Start(Sh("exit 0"), RunOptions()));
    int status = 0;
    // The test takes the status itself, so the runner's own wait finds no such child. That is told
    // as not started with ECHILD, although the program did run to its end.
    ASSERT_EQ(waitpid(taken.Pid(), &status, 0), taken.Pid());
    ASSERT_TRUE(taken.Ended(&ending));
    EXPECT_FALSE(ending.started);
    EXPECT_EQ(ending.error, ECHILD);

    // Never started, or not even asked to start.
    Program missing;
    EXPECT_FALSE(missing.Start({"/bin/none"}, RunOptions()));
    ASSERT_TRUE(missing.Ended(&ending));
    EXPECT_TRUE(ending.execFailed);
    EXPECT_EQ(ending.error, ENOENT);
    Program idle;
    // Set to true beforehand, so that the false checked below proves that Ended writes the ending
    // afresh and does not leave it alone.
    ending.started = true;
    ASSERT_TRUE(idle.Ended(&ending));
    EXPECT_FALSE(ending.started);
    EXPECT_EQ(ending.error, 0);
}

TEST(ProgramRun, AReleasedProgramRunsOnAndIsLeftToItsCaller)
{
    int gate[2];
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    RunOptions options;
    options.inputFd = gate[0];
    pid_t pid = -1;
    {
        Program program;
        ASSERT_TRUE(program.Start(Sh("read line; exit 5"), options));
        close(gate[0]);
        // Taken before Release, after which Pid gives -1 and the caller would have no way to wait
        // for the program.
        pid = program.Pid();
        ASSERT_GT(pid, 0);
        program.Release();
        EXPECT_EQ(program.Pid(), -1);
        // This returns at once although the program is still blocked on its input. Had Release not
        // taken effect, the test would hang here, as the gate is opened only further down.
        RunEnding ending = program.Wait();
        EXPECT_TRUE(ending.started) << "the start is still told";
        EXPECT_EQ(ending.status, 0) << "no status: nobody waited";
        // Leaving the scope does not wait either: the program still reads.
    }
    // Program's destructor has run by now and has neither stopped the program nor waited for it.
    EXPECT_FALSE(ProcessGone(pid));
    close(gate[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid) << "the status was left to be taken";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5);
}

namespace {

// The descriptors from 0 to `highest` the program has open, as it sees them:
// a shell that looks each up in /proc without listing it, which the
// fallback test below keeps programs from doing.
std::vector<std::string> DescriptorsSeen(int highest)
{
    // The closing "end" tells a reader that the list is complete, as an output file can be seen
    // half written. `$$` names the shell, so the descriptors looked up are those the runner gave
    // it.
    return Sh("i=0; while [ $i -le " + std::to_string(highest) +
              " ]; do [ -e /proc/$$/fd/$i ] && printf '%s ' $i; i=$((i+1)); done; echo end");
}

// Descriptors of a caller's: one opened without close-on-exec, one with it,
// a pipe's read end moved high (for handing on), and a lock-table file held.
struct CallerDescriptors {
    CallerDescriptors()
        : plain(open("/dev/null", O_RDONLY)), marked(open("/dev/null", O_RDONLY | O_CLOEXEC))
    {
        int ends[2];
        if (pipe(ends) == 0) {
            // F_DUPFD takes the lowest free number from 200 up, far from the low numbers the other
            // descriptors get, and the copy has no close-on-exec mark. The write end has none
            // either, so it is one more that must not reach the program.
            high.Reset(fcntl(ends[0], F_DUPFD, 200));
            close(ends[0]);
            writeEnd.Reset(ends[1]);
        }
    }
    // writeEnd is left out because it is set in the same branch as `high`: a valid `high` means
    // that the pipe was made.
    bool Valid() const { return plain.Valid() && marked.Valid() && high.Valid(); }

    kest::base::UniqueFd plain, marked, high, writeEnd;
};

// Fails the system calls with ENOSYS for this process and what it starts, as
// a kernel without them would: false when no filter can be had.
bool WithoutCalls(const std::vector<long> &calls)
{
    // The filter is tried out before it is relied on. This range starts at the highest number
    // there is, so even a call that does go through closes nothing in use. SYS_close_range must be
    // among the calls given, or the check fails.
    return kest::test::WithoutSystemCalls(calls) && syscall(SYS_close_range, ~0U, ~0U, 0) != 0 &&
           errno == ENOSYS;
}

}  // namespace

TEST(ProgramRun, NoDescriptorOfTheCallersReachesTheProgramButThoseHandedOn)
{
    CallerDescriptors caller;
    ASSERT_TRUE(caller.Valid());
    kest::core::LockHold lock(QLIB_LOCK_KESTINFO, QLIB_LOCK_EXCLUSIVE, 0);
    ASSERT_TRUE(lock.Held());
    const int high = caller.high.Get();
    // With the pipe's end at 200, a program that it is handed to sees "0 1 2 200 end".
    const std::string handed = "0 1 2 " + std::to_string(high) + " end\n";
    const struct {
        const char *name;
        unsigned flags;
        std::vector<int> handOn;
        const char *program;  // argv[0]
        std::string seen;
    } cases[] = {
        {"as asked", 0, {}, "/bin/sh", "0 1 2 end\n"},
        {"with the caller's standard ones",
         RunOptions::kKeepCallerStandard,
         {},
         "/bin/sh",
         "0 1 2 end\n"},
        {"in a session of its own with PATH alone",
         RunOptions::kNewSession | RunOptions::kPathOnlyEnvironment,
         {},
         "/bin/sh",
         "0 1 2 end\n"},
        {"found on PATH", RunOptions::kSearchPath, {}, "sh", "0 1 2 end\n"},
        {"detached", RunOptions::kDetach, {}, "/bin/sh", "0 1 2 end\n"},
        {"one handed on", 0, {high}, "/bin/sh", handed},
        {"one handed on, detached", RunOptions::kDetach, {high}, "/bin/sh", handed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        unlink("/tmp/fds");
        // One number past the handed descriptor is looked at as well, so a stray one just above it
        // would show.
        std::vector<std::string> argv = DescriptorsSeen(high + 1);
        argv[0] = c.program;
        RunOptions options;
        options.flags = c.flags;
        options.handOn = c.handOn;
        // A file and not a read-back, because the detached rows may not capture their output.
        options.out = RunOptions::Out::kFile;
        options.outFile = "/tmp/fds";
        ASSERT_TRUE(kest::core::Run(argv, options).started);
        std::string seen = ReadFile("/tmp/fds");
        // Run returns for a detached program before it is done, so the file is read again, for up
        // to 5 seconds, until "end" is in it.
        for (int i = 0; i < 500 && seen.find("end") == std::string::npos; ++i) {
            usleep(10000);
            seen = ReadFile("/tmp/fds");
        }
        EXPECT_EQ(seen, c.seen);
    }

    // What is handed on is the caller's own open file, readable as it is.
    ASSERT_EQ(write(caller.writeEnd.Get(), "s3cret\n", 7), 7);
    RunOptions reading;
    reading.handOn = {high};
    reading.out = RunOptions::Out::kCapture;
    std::string captured;
    EXPECT_TRUE(
        kest::core::Run({"/usr/bin/head", "-n", "1", "/proc/self/fd/" + std::to_string(high)},
                        reading, &captured)
            .Succeeded());
    EXPECT_EQ(captured, "s3cret\n");

    // A standard descriptor is the options' to give; a closed one is none.
    for (const auto &[fd, error] : {std::pair{1, EINVAL}, {-1, EINVAL}, {high + 1, EBADF}}) {
        SCOPED_TRACE(fd);
        RunOptions bad;
        bad.handOn = {fd};
        RunEnding ending = kest::core::Run(Sh("touch /tmp/ran"), bad);
        EXPECT_FALSE(ending.started);
        EXPECT_EQ(ending.error, error);
        EXPECT_NE(access("/tmp/ran", F_OK), 0);
    }
}

TEST(ProgramRun, WithoutCloseRangeTheCallersDescriptorsAreClosedAllTheSame)
{
    const struct {
        const char *kernel;
        std::vector<long> missing;
    } kernels[] = {
        {"no close_range: /proc lists them", {SYS_close_range}},
        {"nor a listing of /proc: every number up to the limit", {SYS_close_range, SYS_getdents64}},
    };
    for (const auto &k : kernels) {
        SCOPED_TRACE(k.kernel);
        // The filter holds for the rest of a process's life, so it is set in a child. The string
        // returned is the only way back, for the result as well as for why there is none.
        std::string seen = kest::test::RunInChild([&] {
            CallerDescriptors caller;
            if (!caller.Valid()) {
                return std::string("no descriptors");
            }
            if (!WithoutCalls(k.missing)) {
                return std::string("no filter");
            }
            RunOptions options;
            options.handOn = {caller.high.Get()};
            options.out = RunOptions::Out::kCapture;
            std::string captured;
            kest::core::Run(DescriptorsSeen(caller.high.Get() + 1), options, &captured);
            // The handed number is known only in the child, so it goes in front of the program's
            // own list.
            return std::to_string(caller.high.Get()) + " " + captured;
        });
        if (seen == "no filter") {
            GTEST_SKIP() << "no system-call filter here (qemu-user refuses one): the fallbacks "
                            "are left untried";
        }
        // The text up to the first blank is the handed number: "200 0 1 2 200 end" gives "200",
        // from which the whole expected line is built. A child that answered "no descriptors"
        // fails this comparison.
        const std::string high = seen.substr(0, seen.find(' '));
        EXPECT_EQ(seen, high + " 0 1 2 " + high + " end\n");
    }
}

TEST(ProgramRun, ASearchOnPathGoesOnAsExecvpDoes)
{
    kest::test::ScratchDir dir;
    ASSERT_EQ(mkdir((dir / "first").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "second").c_str(), 0755), 0);
    const struct {
        const char *name;
        const char *text;
        mode_t mode;
    } files[] = {
        {"first/tool", "#!/bin/sh\necho first\n", 0644},  // not executable: passed over
        {"second/tool", "#!/bin/sh\necho second \"$@\"\n", 0755},
        {"first/script", "echo script \"$0\" \"$@\"\n", 0755},  // no "#!": the shell reads it
        {"second/denied", "#!/bin/sh\n", 0644},
    };
    for (const auto &f : files) {
        dir.Write(f.name, f.text);
        ASSERT_EQ(chmod((dir / f.name).c_str(), f.mode), 0);
    }
    // A copy, as setenv may do away with the text that getenv points to. It is put back at the end
    // for the tests after this one.
    const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
    // `/` binds before `+`, so this reads as the "first" folder, a colon, then the "second"
    // folder.
    setenv("PATH", (dir / "first:" + dir.Path() + "/second").c_str(), 1);
    // The search passes over first/tool, which may not be executed, and runs second/tool. A file
    // without "#!" is given to the shell only when kSearchPath is set, even if its name has a
    // slash and needs no search; otherwise it fails with ENOEXEC. When the one match may not be
    // executed the answer is EACCES, not ENOENT, so "denied" and "none" can be told apart.
    const struct {
        std::vector<std::string> argv;
        unsigned flags;
        std::string output;
        int error;  // of a failed start
    } cases[] = {
        {{"tool", "a"}, RunOptions::kSearchPath, "second a\n", 0},
        {{"script", "a", "b"},
         RunOptions::kSearchPath,
         "script " + dir / "first/script" + " a b\n",
         0},
        {{dir / "first/script"},
         RunOptions::kSearchPath,
         "script " + dir / "first/script" + "\n",
         0},
        {{dir / "first/script"}, 0, "", ENOEXEC},
        {{"tool"}, 0, "", ENOENT},
        {{"none"}, RunOptions::kSearchPath, "", ENOENT},
        {{"denied"}, RunOptions::kSearchPath, "", EACCES},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(CommandText(c.argv) + (c.flags != 0 ? " searched" : ""));
        RunOptions options;
        options.flags = c.flags;
        options.out = RunOptions::Out::kCapture;
        std::string output;
        RunEnding ending = kest::core::Run(c.argv, options, &output);
        EXPECT_EQ(ending.Succeeded(), c.error == 0);
        EXPECT_EQ(ending.execFailed, c.error != 0);
        EXPECT_EQ(ending.error, c.error);
        EXPECT_EQ(output, c.output);
    }
    setenv("PATH", path.c_str(), 1);
}

TEST(ProgramRun, ThisBuildsOwnProgramsStartAsAnyOther)
{
    // This very test program, by its name in /proc and by its name on PATH:
    // an emulated build's runner puts the emulator in front of both. Its
    // folder is the one it was started from, which the sandbox shows: the
    // link in /proc names the file as seen from outside the sandbox, which a
    // sandbox made inside a chroot does not show.
    kest::base::MallocPtr<char> self(realpath(program_invocation_name, nullptr));
    ASSERT_NE(self.get(), nullptr) << program_invocation_name;
    const std::string folder = kest::base::PathFolder(self.get());
    const std::string name = kest::base::PathName(self.get());
    const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
    // PATH holds this one folder, so the bare name can be found nowhere else.
    setenv("PATH", folder.c_str(), 1);
    // Listing runs no test, so the program does not start itself over and over. The filter cuts
    // the list down to one name, which keeps the expected output the same when tests are added,
    // unless their names begin with TellsHow too.
    const char *list[] = {"--gtest_list_tests", "--gtest_filter=ProgramRun.TellsHow*"};
    for (const auto &[program, flags] : {std::pair{std::string("/proc/self/exe"), 0u},
                                         {name, unsigned{RunOptions::kSearchPath}}}) {
        SCOPED_TRACE(program);
        RunOptions options;
        options.flags = flags;
        options.out = RunOptions::Out::kCapture;
        std::string output;
        EXPECT_TRUE(kest::core::Run({program, list[0], list[1]}, options, &output).Succeeded());
        EXPECT_EQ(output, "ProgramRun.\n  TellsHowTheProgramEnded\n");
    }
    setenv("PATH", path.c_str(), 1);
    // Decided before the child starts, not in it.
    EXPECT_EQ(kest::core::RewriteExec != nullptr, std::string(KEST_TARGET_EMULATOR) != "");
}
