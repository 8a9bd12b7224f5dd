// The system's exec calls: the child's environment and descriptors, its input
// and output, the time limit, the forks and the locks children do not hold.

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include "qlib_err.h"
#include "qlib_lock.h"
#include "qlib_proc.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

using kest::test::Exists;
using kest::test::ReadFile;
using kest::test::SyslogHas;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A shell line that records how the shell was started: its environment, its
// standard descriptors (read before any redirection of its own), its
// directory, and its pid with its session.
constexpr const char *kRecordView =
    "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); "
    "echo \"$fds\" > /tmp/view.fds; "
    "tr '\\000' '\\n' < /proc/$$/environ > /tmp/view.env; "
    "readlink /proc/$$/cwd > /tmp/view.cwd; "
    "echo $$ $(cut -d' ' -f6 /proc/$$/stat) > /tmp/view.sid";

// What kRecordView left behind, with the texts kept exactly as written: one entry a line and a
// newline after the last, which the expected strings must include.
struct ChildView {
    std::string env, fds, cwd;
    bool sessionLeader;
};

// Reads the files of the last recorded shell, so it may only be called once that shell has ended.
// The session id is field 6 of /proc/<pid>/stat, and a process leads its session when that number
// equals its own pid.
ChildView ReadView()
{
    ChildView view{ReadFile("/tmp/view.env"), ReadFile("/tmp/view.fds"), ReadFile("/tmp/view.cwd"),
                   false};
    int pid = 0, sid = 0;
    EXPECT_EQ(sscanf(ReadFile("/tmp/view.sid").c_str(), "%d %d", &pid, &sid), 2);
    view.sessionLeader = pid == sid;
    return view;
}

// Waits up to a few seconds for a file another process writes.
bool AwaitFile(const std::string &path, double seconds = 5)
{
    auto start = Clock::now();
    while (!Exists(path)) {
        if (SecondsSince(start) > seconds) {
            return false;
        }
        usleep(10000);
    }
    usleep(50000);  // let the writer finish
    return true;
}

// Gives each test the same starting point: a directory other than the root, a short PATH, a marker
// variable and a zero error code. The first three let a recorded view tell what a child inherited
// from what the call replaced.
class Processes : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(chdir("/tmp"), 0);
        setenv("PATH", "/usr/bin:/bin", 1);
        setenv("KEST_MARK", "inherited", 1);
        QLIBCErrSetCode(0);
    }
};

// What readlink prints when descriptors 0, 1 and 2 all lead to /dev/null, one line each.
const char *const kDevNull3 = "/dev/null\n/dev/null\n/dev/null\n";

}  // namespace

TEST_F(Processes, ExecGivesAChildOnlyPathDevNullAndTheRoot)
{
    ASSERT_EQ(QLIBCProcExec("/bin/sh", "-c", kRecordView, nullptr, nullptr), 0);
    ChildView view = ReadView();
    // Compared whole rather than searched: one more variable, such as the KEST_MARK set in SetUp,
    // would fail here.
    EXPECT_EQ(view.env, "PATH=/usr/bin:/bin\n");
    EXPECT_EQ(view.fds, kDevNull3);
    EXPECT_EQ(view.cwd, "/\n");
    EXPECT_TRUE(view.sessionLeader);

    // Without PATH the child gets an empty environment; it finds nothing by
    // name, so the line names its programs.
    unsetenv("PATH");
    ASSERT_EQ(
        QLIBCProcExec("/bin/sh", "-c", "/bin/cat /proc/$$/environ > /tmp/env0", nullptr, nullptr),
        0);
    EXPECT_EQ(ReadFile("/tmp/env0"), "");
}

TEST_F(Processes, ExecReportsTheChildsEnd)
{
    // A program that cannot be started gives 255 with no error code, while an end by signal gives
    // -1 and a code. In "four arguments" the shell takes "zero" as $0 and counts only "one", so $#
    // is 1; a call that dropped the last argument would give 0.
    struct {
        const char *name;
        std::function<int()> run;
        int result, code;
    } cases[] = {
        {"missing program",
         [] { return QLIBCProcExec("/bin/none", nullptr, nullptr, nullptr, nullptr); }, 255, 0},
        {"exit status", [] { return QLIBCProcExec("/bin/sh", "-c", "exit 3", nullptr, nullptr); },
         3, 0},
        {"four arguments", [] { return QLIBCProcExec("/bin/sh", "-c", "exit $#", "zero", "one"); },
         1, 0},
        {"killed", [] { return QLIBCProcExec("/bin/sh", "-c", "kill -9 $$", nullptr, nullptr); },
         -1, 0x2A00},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset in each round, or the code from one case could be taken for the next one's.
        QLIBCErrSetCode(0);
        EXPECT_EQ(c.run(), c.result);
        EXPECT_EQ(QLIBCErrGet(), c.code);
    }
}

TEST_F(Processes, ExecWithInputReadsTheGivenFileAndKeepsTheRestClean)
{
    kest::test::WriteFile("/tmp/input", "CREATE TABLE t(a);\n");
    // Close-on-exec is set on purpose: the descriptor itself vanishes at the exec, so the child
    // can read the file only if the call has put it on standard input.
    int input = open("/tmp/input", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    char *argv[] = {
        const_cast<char *>("sh"),
        const_cast<char *>("-c"),
        const_cast<char *>("cat > /tmp/read; fds=$(readlink /proc/$$/fd/1 /proc/$$/fd/2); "
                           "echo \"$fds\" > /tmp/fds; "
                           "tr '\\000' '\\n' < /proc/$$/environ > /tmp/env; exit $#"),
        const_cast<char *>("zero"),
        const_cast<char *>("one"),
        nullptr};
    // The shell exits with $#, which is 1 because "zero" becomes $0.
    EXPECT_EQ(QLIBIProcExecvInput("/bin/sh", argv, input), 1);
    EXPECT_EQ(ReadFile("/tmp/read"), "CREATE TABLE t(a);\n");
    EXPECT_EQ(ReadFile("/tmp/fds"), "/dev/null\n/dev/null\n");
    EXPECT_EQ(ReadFile("/tmp/env"), "PATH=/usr/bin:/bin\n");
    // A descriptor copied over fork or dup2 shares its file offset with the original. The line is
    // 19 bytes long, so the child's reading has moved the caller's position from 0 to 19; a file
    // opened afresh by name would have left it at 0.
    EXPECT_EQ(lseek(input, 0, SEEK_CUR), 19) << "the child read the caller's open file";
    close(input);
    char *none[] = {const_cast<char *>("none"), nullptr};
    // Descriptor 0 is a valid input, so this fails for the missing program only, whereas -1 below
    // is refused as a parameter.
    EXPECT_EQ(QLIBIProcExecvInput("/bin/none", none, 0), 255);
    EXPECT_EQ(QLIBIProcExecvInput("/bin/sh", argv, -1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST_F(Processes, ExecvPipedFeedsInputAndCollectsOutput)
{
    char *argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                    const_cast<char *>("read -r a; read -r b; echo \"first\"; echo \"$b:$a\"; "
                                       "tr '\\000' '\\n' < /proc/$$/environ > /tmp/env; exit 3"),
                    nullptr};
    // The $1 must arrive as plain text: the shell stores it with read and does not expand it a
    // second time when it prints $a. The two lines come back in swapped order, which shows that
    // both were read.
    const char input[] = "one$1\ntwo\n";
    char out[64];
    EXPECT_EQ(QLIBIProcExecvPiped("/bin/sh", argv, input, sizeof input - 1, out, sizeof out), 3);
    EXPECT_STREQ(out, "first\ntwo:one$1\n");
    EXPECT_EQ(ReadFile("/tmp/env"), "PATH=/usr/bin:/bin\n");
    char small[8];
    char *many[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                    const_cast<char *>("head -c 100000 /dev/zero | tr '\\000' x"), nullptr};
    // Seven characters and a terminator fill the 8 bytes. The 100000 produced are more than a
    // Linux pipe holds by default, so a reader that stopped at seven would leave tr blocked or
    // ended by SIGPIPE, and the result would not be 0.
    EXPECT_EQ(QLIBIProcExecvPiped("/bin/sh", many, nullptr, 0, small, sizeof small), 0)
        << "more output than kept is read to its end";
    EXPECT_STREQ(small, "xxxxxxx");
    EXPECT_EQ(QLIBIProcExecvPiped("/bin/none", argv, nullptr, 0, out, sizeof out), 255);
    // Input has an upper limit: the 10 bytes above are taken, 5000 are refused with an error code.
    // The test does not pin the exact limit.
    std::string big(5000, 'a');
    EXPECT_EQ(QLIBIProcExecvPiped("/bin/sh", argv, big.data(), static_cast<int>(big.size()), out,
                                  sizeof out),
              -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST_F(Processes, ExecvOutputSendsOutputAndErrorsToTheCallersFile)
{
    // Both output streams share one open file and one offset, so "out" and "err" land in the order
    // they were written. The readlink line shows that standard input is still /dev/null.
    char *const view[] = {
        const_cast<char *>("sh"), const_cast<char *>("-c"),
        const_cast<char *>("echo out; echo err >&2; readlink /proc/$$/fd/0; exit 6"), nullptr};
    int fd = open("/tmp/output", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(QLIBCProcExecvOutput("/bin/sh", view, fd), 6);
    EXPECT_EQ(ReadFile("/tmp/output"), "out\nerr\n/dev/null\n");

    // A caller without standard descriptors: its file may be one of them.
    pid_t child = fork();
    if (child == 0) {
        close(fd);
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        // open returns the lowest free number, which is 0 here, so the output file sits where the
        // child's standard input belongs. Putting /dev/null on 0 before the file has been copied
        // to 1 and 2 would lose it, and "low" would not arrive.
        int low = open("/tmp/output.low", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char *const echo[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                              const_cast<char *>("echo low"), nullptr};
        // The check on low proves that the case was really set up. _exit keeps the forked copy
        // from running on into the test framework.
        _exit(low == STDIN_FILENO && QLIBCProcExecvOutput("/bin/sh", echo, low) == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A raw status of 0 stands for a normal exit with code 0, so no WIFEXITED is needed.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile("/tmp/output.low"), "low\n");

    char *const missing[] = {const_cast<char *>("none"), nullptr};
    EXPECT_EQ(QLIBCProcExecvOutput("/bin/none", missing, fd), 255);
    EXPECT_EQ(QLIBCProcExecvOutput("/bin/sh", view, -1), -1);
    close(fd);
}

// A caller that lets the kernel reap its children must still learn how ours
// ended, and gets its own SIGCHLD action back.
TEST_F(Processes, StatusSurvivesACallerThatReapsNothing)
{
    // Two ways of asking for the same thing: with either, the kernel discards an ended child's
    // status and waitpid fails with ECHILD. A call that did not set SIGCHLD aside for its own wait
    // could not return the 3, 4 and 5 expected below.
    struct sigaction ignore = {}, noWait = {};
    ignore.sa_handler = SIG_IGN;
    noWait.sa_handler = SIG_DFL;
    noWait.sa_flags = SA_NOCLDWAIT;
    for (const struct sigaction &action : {ignore, noWait}) {
        SCOPED_TRACE(action.sa_handler == SIG_IGN ? "SIG_IGN" : "SA_NOCLDWAIT");
        ASSERT_EQ(sigaction(SIGCHLD, &action, nullptr), 0);
        EXPECT_EQ(QLIBCProcExec("/bin/sh", "-c", "exit 3", nullptr, nullptr), 3);
        char *const argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                              const_cast<char *>("exit 4"), nullptr};
        EXPECT_EQ(QLIBCProcExecv("/bin/sh", argv, 1), 4);
        EXPECT_EQ(QLIBCProcTimedExecWithEnv(5, "/bin/sh", "-c", "exit 5", nullptr), 5);
        struct sigaction now;
        ASSERT_EQ(sigaction(SIGCHLD, nullptr, &now), 0);
        // Both fields are needed: in the SA_NOCLDWAIT round the handler is SIG_DFL anyway, so only
        // the flag would show that the action was not put back.
        EXPECT_EQ(now.sa_handler, action.sa_handler);
        EXPECT_EQ(now.sa_flags & SA_NOCLDWAIT, action.sa_flags & SA_NOCLDWAIT);
    }
    // The action belongs to the whole process; left in place, it would make waitpid fail in tests
    // that run later.
    signal(SIGCHLD, SIG_DFL);
}

TEST_F(Processes, ExecvKeepsTheCallersWorldButNotItsOutput)
{
    char *const view[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                          const_cast<char *>(kRecordView), nullptr};
    // The last argument chooses between waiting for the child (1) and returning at once (0).
    ASSERT_EQ(QLIBCProcExecv("/bin/sh", view, 1), 0);
    ChildView seen = ReadView();
    EXPECT_NE(seen.env.find("KEST_MARK=inherited\n"), std::string::npos);
    EXPECT_EQ(seen.fds, kDevNull3);
    // The directory set in SetUp, unlike QLIBCProcExec, whose child starts in the root.
    EXPECT_EQ(seen.cwd, "/tmp\n");
    EXPECT_FALSE(seen.sessionLeader);

    char *const missing[] = {const_cast<char *>("none"), nullptr};
    EXPECT_EQ(QLIBCProcExecv("/bin/none", missing, 1), 255);
    char *const killed[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                            const_cast<char *>("kill -9 $$"), nullptr};
    EXPECT_EQ(QLIBCProcExecv("/bin/sh", killed, 1), -1);

    // Without waiting it returns while the child runs on: the child waits for
    // a line that is only written once the call is back (a call that waited
    // would hang, and the alarm ends the test).
    ASSERT_EQ(mkfifo("/tmp/go", 0600), 0);
    char *const gated[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                           const_cast<char *>("read line < /tmp/go; echo done > /tmp/later"),
                           nullptr};
    alarm(60);
    EXPECT_EQ(QLIBCProcExecv("/bin/sh", gated, 0), 0);
    alarm(0);
    // The child is still held at the FIFO, which nobody has written to, so the file cannot exist
    // yet.
    EXPECT_FALSE(Exists("/tmp/later"));
    kest::test::WriteFile("/tmp/go", "go\n");
    EXPECT_TRUE(AwaitFile("/tmp/later"));
    // The code is zero although a child was killed by a signal above: QLIBCProcExecv reports that
    // end by -1 alone, where QLIBCProcExec also sets 0x2A00.
    EXPECT_EQ(QLIBCErrGet(), 0);
}

TEST_F(Processes, TimedExecKeepsTheEnvironmentAndDetaches)
{
    // The timed call is a mixture: the whole environment is passed on as by QLIBCProcExecv, but
    // the child gets the root directory and a session of its own as by QLIBCProcExec.
    ASSERT_EQ(QLIBCProcTimedExecWithEnv(5, "/bin/sh", "-c", kRecordView, nullptr), 0);
    ChildView view = ReadView();
    EXPECT_NE(view.env.find("KEST_MARK=inherited\n"), std::string::npos);
    EXPECT_NE(view.env.find("PATH=/usr/bin:/bin\n"), std::string::npos);
    EXPECT_EQ(view.fds, kDevNull3);
    EXPECT_EQ(view.cwd, "/\n");
    EXPECT_TRUE(view.sessionLeader);
}

TEST_F(Processes, TimedExecResults)
{
    auto start = Clock::now();
    EXPECT_EQ(QLIBCProcTimedExecWithEnv(5, "/bin/sh", "-c", "exit 7", nullptr), 7);
    // Well short of the limit, however loaded the machine.
    EXPECT_LT(SecondsSince(start), 4.0) << "a quick child is not waited out";
    EXPECT_EQ(QLIBCErrGet(), 0);

    // The argument list is variadic and ends at the first null, here directly after the program.
    EXPECT_EQ(QLIBCProcTimedExecWithEnv(5, "/bin/none", nullptr), 255);
    EXPECT_EQ(QLIBCProcTimedExecWithEnv(5, "/bin/sh", "-c", "kill -9 $$", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x2A00);

    // At most 30 arguments reach the program: -c, the line and 28 more, of
    // which the first becomes $0.
    const char *a = "x";
    // More arguments are passed than are taken. The surplus is dropped without failing the call:
    // of the 28 that follow the line one is $0, which leaves 27 for $#.
    EXPECT_EQ(QLIBCProcTimedExecWithEnv(5, "/bin/sh", "-c", "exit $#", a, a, a, a, a, a, a, a, a, a,
                                        a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a,
                                        a, a, a, a, nullptr),
              27);

    // condition is the text the failed check writes to the log, with NULL already expanded to
    // ((void *)0). Rewording a check or renaming its parameter in the library changes the log line
    // and fails this test.
    struct {
        unsigned long timeout;
        const char *prog, *condition;
    } bad[] = {
        {0, "/bin/true", "0 < ulSecTimeout"},
        {1, nullptr, "((void *)0) != szfProg"},
        {1, "", "0 != *szfProg"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.condition);
        QLIBCErrSetCode(0);
        EXPECT_EQ(QLIBCProcTimedExecWithEnv(b.timeout, b.prog, nullptr), -1);
        EXPECT_EQ(QLIBCErrGet(), 0x0D00);
        // The line number is taken from the error state, so code may move within the library file
        // as long as the code and the log name the same line.
        EXPECT_TRUE(
            SyslogHas(LOG_ERR, "proc_timed_exec_with_env.cpp:" + std::to_string(QLIBCErrGetLine()) +
                                   " Invaild Argument (" + b.condition + ")=[0]\n"));
    }
}

namespace {

// Shared between the signal handler and the test, hence the one integer type a handler may
// portably write.
volatile sig_atomic_t alarms = 0;
void OnAlarm(int)
{
    ++alarms;
}

}  // namespace

// The limit holds while other children end and other signals arrive: neither
// cuts the wait short nor lets it run past the limit.
TEST_F(Processes, TimedExecKillsAtTheLimitWhateverHappensMeanwhile)
{
    // Ends 0.3 s into the one-second limit, so a SIGCHLD that does not belong to the timed child
    // arrives in the middle of the wait.
    pid_t other = fork();
    if (other == 0) {
        usleep(300000);
        _exit(0);
    }
    struct sigaction alarm = {};
    // Without SA_RESTART the handler makes blocking calls return early with EINTR, which is the
    // disturbance wanted here.
    alarm.sa_handler = OnAlarm;
    sigaction(SIGALRM, &alarm, nullptr);
    // First alarm after 100000 microseconds and then one every 100000: about ten within the limit.
    struct itimerval every = {{0, 100000}, {0, 100000}};
    setitimer(ITIMER_REAL, &every, nullptr);

    auto start = Clock::now();
    // exec replaces the shell, so the pid it wrote to the file is the pid of the sleep itself.
    int result = QLIBCProcTimedExecWithEnv(1, "/bin/sh", "-c",
                                           "echo $$ > /tmp/sleeper; exec sleep 10", nullptr);
    double elapsed = SecondsSince(start);
    // Read at once, before another call can change the error state.
    int code = QLIBCErrGet();

    // The timer must stop before the handler goes: under SIG_DFL one more SIGALRM would end the
    // test program.
    struct itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    signal(SIGALRM, SIG_DFL);
    // A child killed at the limit yields 0, the same as a successful run; the error code is all
    // that tells them apart.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(code, 0x2E00);
    EXPECT_GE(elapsed, 1.0);
    EXPECT_LT(elapsed, 1.5);
    EXPECT_GT(alarms, 5);

    int sleeper = atoi(ReadFile("/tmp/sleeper").c_str());
    ASSERT_GT(sleeper, 0);
    // Signal 0 still succeeds on a zombie, so -1 means that the process was reaped as well as
    // killed.
    EXPECT_EQ(kill(sleeper, 0), -1) << "the child was killed and reaped";
    int status = 0;
    EXPECT_EQ(waitpid(other, &status, 0), other) << "the other child is still the caller's to reap";
}

TEST_F(Processes, ForkPutsTheChildsOutputOnDevNull)
{
    pid_t pid = QLIBCProcFork();
    if (pid == 0) {
        char target[64] = {};
        bool ok = true;
        for (int fd = 0; fd < 3; ++fd) {
            ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target,
                                 sizeof target - 1);
            // readlink does not terminate its result, so the length is compared first: "/dev/null"
            // has 9 characters.
            ok = ok && n == 9 && memcmp(target, "/dev/null", 9) == 0;
        }
        _exit(ok ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Processes, ForkNoWaitChildDetachesAGrandchild)
{
    // A sibling that has already ended must stay the caller's to reap.
    pid_t sibling = fork();
    if (sibling == 0) {
        _exit(9);
    }
    // Gives the sibling time to become a zombie; a call that waited for any child instead of its
    // own would then collect it.
    usleep(100000);

    auto start = Clock::now();
    // Returns in two processes: 0 in the detached grandchild and 1 in the caller.
    int result = QLIBCProcForkNoWaitChild();
    if (result == 0) {
        // start was copied by the fork and the steady clock is common to both processes, so the
        // grandchild can measure from the caller's start.
        kest::test::WriteFile("/tmp/grandchild", std::to_string(getppid()) + " " +
                                                     std::to_string(SecondsSince(start)) + "\n");
        _exit(0);
    }
    ASSERT_EQ(result, 1);
    double returned = SecondsSince(start);
    int status = 0;
    ASSERT_EQ(waitpid(sibling, &status, 0), sibling);
    EXPECT_EQ(WEXITSTATUS(status), 9);

    ASSERT_TRUE(AwaitFile("/tmp/grandchild"));
    int parent = 0;
    double started = 0;
    ASSERT_EQ(sscanf(ReadFile("/tmp/grandchild").c_str(), "%d %lf", &parent, &started), 2);
    EXPECT_NE(parent, getpid());
    EXPECT_GE(started, 1.0) << "the grandchild waits a second before it runs";
    EXPECT_LT(returned, started) << "the caller does not wait for the detached work";
}

// A child must never hold the caller's locks: not believe it holds them while
// the caller does, and not keep them once the caller is gone.
TEST_F(Processes, ChildrenHoldNoneOfTheCallersLocks)
{
    constexpr unsigned kSettings = 0x800;
    // The child of a plain fork asks for the lock its parent holds.
    ASSERT_EQ(QLIBCFileLock(kSettings | QLIB_LOCK_EXCLUSIVE, 0), 0);
    pid_t pid = QLIBCProcFork();
    if (pid == 0) {
        // Exits with 1 if the lock is granted, so 0 stands for the wanted refusal.
        _exit(QLIBCFileLock(kSettings | QLIB_LOCK_EXCLUSIVE, 0) == 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child took a lock its parent holds";
    ASSERT_EQ(QLIBCFileUnlock(kSettings), 0);

    // Each entry leaves a process running for about three seconds after the holder is gone, so a
    // lock descriptor that slipped into it would still be open when the test asks for the lock.
    struct {
        const char *name;
        std::function<void()> start;  // in a holder that ends right after
    } starters[] = {
        {"fork",
         [] {
             if (QLIBCProcFork() == 0) {
                 sleep(3);
                 _exit(0);
             }
         }},
        {"fork without waiting",
         [] {
             if (QLIBCProcForkNoWaitChild() == 0) {
                 sleep(3);
                 _exit(0);
             }
         }},
        {"execv without waiting",
         [] {
             char *const argv[] = {const_cast<char *>("sleep"), const_cast<char *>("3"), nullptr};
             QLIBCProcExecv("/bin/sleep", argv, 0);
         }},
        {"exec of a line that leaves a program behind",
         [] { QLIBCProcExec("/bin/sh", "-c", "sleep 3 &", nullptr, nullptr); }},
        {"timed exec of such a line",
         [] { QLIBCProcTimedExecWithEnv(5, "/bin/sh", "-c", "sleep 3 &", nullptr); }},
    };
    for (auto &s : starters) {
        SCOPED_TRACE(s.name);
        pid_t holder = fork();
        if (holder == 0) {
            if (QLIBCFileLock(kSettings | QLIB_LOCK_EXCLUSIVE, 0) != 0) {
                _exit(1);
            }
            s.start();
            _exit(0);  // without unlocking: only its own descriptors go
        }
        ASSERT_EQ(waitpid(holder, &status, 0), holder);
        ASSERT_EQ(WEXITSTATUS(status), 0);
        // Short against the three seconds of sleep: the processes left behind are still alive when
        // the lock is tried.
        usleep(100000);
        EXPECT_EQ(QLIBCFileLock(kSettings | QLIB_LOCK_EXCLUSIVE, 0), 0) << "a child kept the lock";
        // Released so that the next round's holder can take it.
        QLIBCFileUnlock(kSettings);
    }
}
