// The test programs' main of test_runner.h.

#include "support/harness/test_runner.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex.h>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "full_io.h"
#include "line_reader.h"
#include "owned_ptr.h"
#include "sandbox/sandbox_root.h"
#include "sandbox_binds.h"
#include "support/appliance/appliance.h"
#include "support/harness/trust_check.h"
#include "unique_fd.h"

// The sanitizers' runtime, where there is one: a function it calls as it
// ends the process after a report.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace kest::test {

namespace {

constexpr int kDefaultLimitSeconds = 300;

// The trust checker judges the native runs only.
constexpr bool kJudged = KEST_TARGET_EMULATOR[0] == '\0';

struct RunnerOptions {
    unsigned shard = 0;  // 1..shards; 0: not a shard
    unsigned shards = 0;
    std::string first;  // the Google Test filter of the long tests
    std::string part;   // "first", "rest" or empty (both)
    std::string report;
    std::string list;
    std::string lists;  // the folder of every program's list, for KEST_TEST_REGEX
    int limitSeconds = kDefaultLimitSeconds;
};

// Takes a plain decimal number only: "90s" fails because the parse stops at the "s", and a value
// too large for long is returned as the largest long, which the upper bound refuses. `given` names
// the source of the value in the error.
int LimitSeconds(const std::string &value, const char *given)
{
    char *end = nullptr;
    long seconds = strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || seconds <= 0 || seconds > 24 * 3600) {
        throw std::runtime_error(std::string("bad ") + given + " " + value +
                                 " (seconds, 1 to 86400)");
    }
    return static_cast<int>(seconds);
}

// The "=" belongs to the prefix, so "--kest_list" does not take "--kest_lists=dir" for its own.
// `value` is left alone when the flag does not match.
bool TakeValue(const std::string &arg, const char *flag, std::string &value)
{
    std::string prefix = std::string(flag) + "=";
    if (arg.rfind(prefix, 0) != 0) {
        return false;
    }
    value = arg.substr(prefix.size());
    return true;
}

// Our flags, from what Google Test left of the arguments; throws on anything else.
RunnerOptions ParseOptions(int argc, char **argv)
{
    RunnerOptions options;
    // Read before the arguments, so that --kest_limit wins over the environment. An empty variable
    // counts as unset.
    if (const char *limit = getenv("KEST_TEST_LIMIT"); limit != nullptr && *limit != '\0') {
        options.limitSeconds = LimitSeconds(limit, "KEST_TEST_LIMIT");
    }
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        if (TakeValue(arg, "--kest_shard", value)) {
            unsigned shard = 0;
            unsigned shards = 0;
            char end = 0;
            // The trailing %c is there to catch leftovers: "2/4" converts two fields, "2/4x" three
            // and is refused. "0/4" and "5/4" fail the range checks.
            if (sscanf(value.c_str(), "%u/%u%c", &shard, &shards, &end) != 2 || shard == 0 ||
                shard > shards) {
                throw std::runtime_error("bad --kest_shard " + value + " (K/N, 1 <= K <= N)");
            }
            options.shard = shard;
            options.shards = shards;
        } else if (TakeValue(arg, "--kest_first", value)) {
            options.first = value;
        } else if (TakeValue(arg, "--kest_part", value)) {
            if (value != "first" && value != "rest") {
                throw std::runtime_error("bad --kest_part " + value + " (first or rest)");
            }
            options.part = value;
        } else if (TakeValue(arg, "--kest_report", value)) {
            options.report = value;
        } else if (TakeValue(arg, "--kest_list", value)) {
            options.list = value;
        } else if (TakeValue(arg, "--kest_lists", value)) {
            options.lists = value;
        } else if (TakeValue(arg, "--kest_limit", value)) {
            options.limitSeconds = LimitSeconds(value, "--kest_limit");
        } else {
            throw std::runtime_error("unknown argument " + arg);
        }
    }
    // Without the filter of the long tests the two parts could not be told apart. Checked after
    // the loop because the flags may come in either order.
    if (!options.part.empty() && options.first.empty()) {
        throw std::runtime_error("--kest_part needs --kest_first");
    }
    return options;
}

std::string FullName(const testing::TestInfo &info)
{
    return std::string(info.test_suite_name()) + "." + info.name();
}

// The tests that Google Test runs for this filter, in its order: its own
// choice (the filter, disabled tests, its sharding), made by a listing whose
// output goes nowhere.
std::vector<std::string> ChosenBy(const std::string &filter)
{
    const std::string given = GTEST_FLAG_GET(filter);
    GTEST_FLAG_SET(filter, filter);
    // In this mode RUN_ALL_TESTS() applies the filter and prints names, but runs no test. The flag
    // has to be cleared again below, or a test's child, which inherits it, would list instead of
    // run.
    GTEST_FLAG_SET(list_tests, true);
    // Text buffered so far belongs to the real output, so it goes out before the descriptor is
    // switched; the flush after the listing likewise sends the listing to /dev/null before the
    // switch back.
    fflush(stdout);
    base::UniqueFd saved(dup(STDOUT_FILENO));
    base::UniqueFd null(open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!saved.Valid() || !null.Valid() || dup2(null.Get(), STDOUT_FILENO) < 0) {
        throw std::runtime_error(std::string("cannot list the tests: ") + strerror(errno));
    }
    (void)RUN_ALL_TESTS();
    fflush(stdout);
    dup2(saved.Get(), STDOUT_FILENO);
    GTEST_FLAG_SET(list_tests, false);
    GTEST_FLAG_SET(filter, given);
    std::vector<std::string> names;
    testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite &suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo &info = *suite.GetTestInfo(j);
            // should_run() reflects the latest filtering, and another call of this function
            // changes it, hence the names are copied out now.
            if (info.should_run()) {
                names.push_back(FullName(info));
            }
        }
    }
    return names;
}

// An empty variable counts as unset, so callers need to test for null only.
const char *TestRegex()
{
    const char *pattern = getenv("KEST_TEST_REGEX");
    return pattern != nullptr && *pattern != '\0' ? pattern : nullptr;
}

// The names this extended regular expression finds.
std::vector<std::string> FoundBy(const char *pattern, const std::vector<std::string> &names)
{
    regex_t regex;
    if (regcomp(&regex, pattern, REG_EXTENDED | REG_NOSUB) != 0) {
        throw std::runtime_error(std::string("bad KEST_TEST_REGEX ") + pattern);
    }
    std::vector<std::string> found;
    for (const std::string &name : names) {
        // The match is not anchored: "Lock" finds "LockTest.Waits" as well as "Files.Lock".
        if (regexec(&regex, name.c_str(), 0, nullptr, 0) == 0) {
            found.push_back(name);
        }
    }
    regfree(&regex);
    return found;
}

// The tests whose names KEST_TEST_REGEX finds (all without it).
std::vector<std::string> FoundByRegex(const std::vector<std::string> &names)
{
    const char *pattern = TestRegex();
    return pattern == nullptr ? names : FoundBy(pattern, names);
}

// The names of every list in `folder` (<program>.tests, and the tests ctest
// runs without a program of ours), as --kest_list writes them.
std::vector<std::string> ListedIn(const std::string &folder)
{
    std::vector<std::string> names;
    base::OwnedPtr<DIR, closedir> dir(opendir(folder.c_str()));
    if (!dir) {
        throw std::runtime_error("cannot read " + folder + ": " + strerror(errno));
    }
    while (const struct dirent *entry = readdir(dir.get())) {
        const std::string file = entry->d_name;
        // The size check keeps the offset from wrapping below zero for short names, and leaves out
        // a file called just ".tests".
        if (file.size() <= 6 || file.compare(file.size() - 6, 6, ".tests") != 0) {
            continue;
        }
        std::string text;
        base::UniqueFd fd(open((folder + "/" + file).c_str(), O_RDONLY | O_CLOEXEC));
        // A list that cannot be read is passed over; only an unreadable folder is an error.
        if (!fd.Valid() || !base::ReadAll(fd.Get(), &text)) {
            continue;
        }
        base::TextLines lines(text);
        for (std::string_view line; lines.Next(&line);) {
            // "first<tab>Suite.Name" yields "Suite.Name"; a line without a tab is taken whole.
            size_t tab = line.rfind('\t');
            if (!line.empty()) {
                names.emplace_back(tab == std::string_view::npos ? line : line.substr(tab + 1));
            }
        }
    }
    return names;
}

// What a test's child tells the runner, in memory both share: the child's
// Google Test result, and the test's wait status as the sandbox's init saw it.
struct Note {
    // Run() zeroes the note before each test, so 0 means not yet. This flag is set after outcome
    // and skipReason, which count only once it is 1.
    volatile int32_t ended;       // the test's result is in
    volatile int32_t outcome;     // 0 passed, 1 failed, 2 skipped
    // Set after waitStatus by the sandbox's init. It stays 0 when init did not get that far, and
    // then waitStatus says nothing.
    volatile int32_t reaped;      // waitStatus is in
    volatile int32_t waitStatus;  // of the test's process, inside the sandbox
    // A sanitizer catches the deadly signals, reports and exits (1): the
    // signal it caught, and that it ended the process after a report.
    volatile int32_t caughtSignal;
    volatile int32_t sanitizerEnded;
    char skipReason[1024];
};

// The test's own process and its note, for the handlers below.
Note *g_crashNote = nullptr;
// Processes the test forks inherit the handlers and the shared note; comparing pids keeps their
// crashes from being noted as the test's own.
pid_t g_testProcess = 0;
constexpr int kDeadlySignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
// The handlers found in place, at the same index as their signal in kDeadlySignals.
struct sigaction g_caughtBefore[sizeof kDeadlySignals / sizeof kDeadlySignals[0]];

void NoteCaughtSignal(int signal, siginfo_t *info, void *context)
{
    for (size_t i = 0; i < sizeof kDeadlySignals / sizeof kDeadlySignals[0]; ++i) {
        if (kDeadlySignals[i] != signal) {
            continue;
        }
        // Only the first signal is kept: when a SIGSEGV's handler ends in abort(), the SIGABRT
        // does not replace the cause.
        if (getpid() == g_testProcess && g_crashNote->caughtSignal == 0) {
            g_crashNote->caughtSignal = signal;
        }
        // The earlier handler then does its work as if called directly. It is a real function
        // here, since NoteCrashes() does not hook signals left at default or ignored.
        const struct sigaction &before = g_caughtBefore[i];
        if (before.sa_flags & SA_SIGINFO) {
            before.sa_sigaction(signal, info, context);
        } else {
            before.sa_handler(signal);
        }
        return;
    }
}

void NoteSanitizerEnd()
{
    if (getpid() == g_testProcess) {
        g_crashNote->sanitizerEnded = 1;
    }
}

// Where a sanitizer took a deadly signal over, the signal is noted before
// its handler runs: the process then ends by exit, not by the signal.
void NoteCrashes(Note *note)
{
    g_crashNote = note;
    g_testProcess = getpid();
    for (size_t i = 0; i < sizeof kDeadlySignals / sizeof kDeadlySignals[0]; ++i) {
        struct sigaction before;
        // A signal without a handler is left as it is: if it kills the process, the wait status
        // already shows it.
        if (sigaction(kDeadlySignals[i], nullptr, &before) != 0 ||
            ((before.sa_flags & SA_SIGINFO) == 0 &&
             (before.sa_handler == SIG_DFL || before.sa_handler == SIG_IGN))) {
            continue;
        }
        g_caughtBefore[i] = before;
        // Starting from a copy keeps the mask and the other flags, such as a request for an
        // alternate stack, which a handler needs after a stack overflow.
        struct sigaction noting = before;
        noting.sa_flags |= SA_SIGINFO;
        noting.sa_sigaction = NoteCaughtSignal;
        sigaction(kDeadlySignals[i], &noting, nullptr);
    }
    // The symbol is weak, so its address is null in a build without a sanitizer runtime.
    if (__sanitizer_set_death_callback != nullptr) {
        __sanitizer_set_death_callback(NoteSanitizerEnd);
    }
}

// Runs in the test's process and carries the result of its one test into the shared note, where
// Judge() reads it after the process has ended.
class NoteWriter : public testing::EmptyTestEventListener {
public:
    explicit NoteWriter(Note *note) : note_(note) {}

    void OnTestEnd(const testing::TestInfo &info) override
    {
        const testing::TestResult &result = *info.result();
        // Called before the outcome is written because its answer is part of it: false turns a
        // passed or skipped test into a failed one.
        const bool trusted = FinishTrustCheck();
        note_->outcome = result.Failed() || !trusted ? 1 : result.Skipped() ? 2 : 0;
        for (int i = 0; i < result.total_part_count(); ++i) {
            const testing::TestPartResult &part = result.GetTestPartResult(i);
            if (part.skipped()) {
                // The first skip message is enough; snprintf cuts it to 1023 characters and ends
                // it with a null.
                snprintf(note_->skipReason, sizeof note_->skipReason, "%s", part.message());
                break;
            }
        }
        // Last, so that a process that dies inside this method counts as one without a result.
        note_->ended = 1;
    }

private:
    Note *note_;
};

// In the test's own process: runs the one test and ends the process as a
// test program ends, through exit (the leak check, the files' flush). A
// sandboxed test runs under the trust checker (natively).
[[noreturn]] void RunOne(const std::string &name, Note *note, bool judged)
{
    // The choice is made: a test program the test starts chooses by its own.
    unsetenv("KEST_TEST_REGEX");
    NoteCrashes(note);
    GTEST_FLAG_SET(filter, name);
    // Google Test takes ownership of the listener, so nothing deletes it here.
    testing::UnitTest::GetInstance()->listeners().Append(new NoteWriter(note));
    if (judged) {
        StartTrustCheck(name);
    }
    exit(RUN_ALL_TESTS());
}

// From the monotonic clock, so that setting the machine's time neither shortens nor stretches a
// limit.
double Seconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Outcome {
    std::string result;  // passed, skipped, failed, crashed, timed out
    std::string why;
    double cpuSeconds = 0;  // of the test's processes that were waited for
};

// The kernel's sum over all children waited for so far, which only grows; Run() takes the
// difference around one test.
double ChildrenCpuSeconds()
{
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const struct timeval &time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs one test at a time, each in a fresh child. The constructor sets up what the runs share: the
// note page, the output file, the sandbox's stage folder and a blocked SIGCHLD. Run() then forks,
// Reap() waits up to the limit, and Judge() makes an outcome from the wait status and the note.
// With a sandbox there are three processes below the runner: a middle one that makes the PID
// namespace, the sandbox's init, and the test.
class Runner {
public:
    // `inherited`: a descriptor of the caller's that no test is to hold.
    Runner(const RunnerOptions &options, Isolation isolation, int inherited)
        : options_(options), isolation_(isolation), capture_(options.shard != 0),
          inherited_(inherited)
    {
        // Shared, not private: what the forked processes write here must be visible to the runner.
        // Being anonymous, the page needs no file and outlives a child that crashes.
        void *page =
            mmap(nullptr, sizeof(Note), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) {
            throw std::runtime_error(std::string("mmap: ") + strerror(errno));
        }
        note_ = static_cast<Note *>(page);
        // Shards keep a test's output aside and RunAll() prints it only for a bad result; other
        // runs let the tests write straight to the terminal.
        if (capture_) {
            output_ = base::UniqueFd(memfd_create("kest-test-output", MFD_CLOEXEC));
            if (!output_.Valid()) {
                throw std::runtime_error(std::string("memfd_create: ") + strerror(errno));
            }
        }
        if (isolation_ == Isolation::kSandbox) {
            // A writable array, because mkdtemp() fills in the X's in place.
            char stage[] = "/tmp/kest-sandbox.XXXXXX";
            if (mkdtemp(stage) == nullptr) {
                throw std::runtime_error(std::string("mkdtemp: ") + strerror(errno));
            }
            stage_ = stage;
            for (const char *const *bind = kSandboxBinds; *bind != nullptr; ++bind) {
                layout_.binds.push_back({*bind, *bind});
            }
            if (char *cwd = getcwd(nullptr, 0)) {
                layout_.callerDir = cwd;
                free(cwd);
            }
        }
        sigemptyset(&childEnded_);
        sigaddset(&childEnded_, SIGCHLD);
        // Blocked, a SIGCHLD stays pending until Reap() takes it with sigtimedwait(). Unblocked,
        // one that came between its waitpid() and its sleep would be lost, and the runner would
        // sleep on to the limit.
        sigprocmask(SIG_BLOCK, &childEnded_, &callerMask_);
    }

    ~Runner()
    {
        sigprocmask(SIG_SETMASK, &callerMask_, nullptr);
        if (!stage_.empty()) {
            // Removes the folder only when it is empty, so nothing left in it is deleted along.
            rmdir(stage_.c_str());
        }
        munmap(note_, sizeof(Note));
    }

    Runner(const Runner &) = delete;
    Runner &operator=(const Runner &) = delete;

    Outcome Run(const std::string &name)
    {
        memset(note_, 0, sizeof(Note));
        // Both steps are needed: the file offset is shared with the children that wrote, and after
        // truncation alone the next test would write at the old offset, behind a run of zero
        // bytes.
        if (capture_ &&
            (ftruncate(output_.Get(), 0) != 0 || lseek(output_.Get(), 0, SEEK_SET) != 0)) {
            throw std::runtime_error(std::string("cannot empty the output: ") + strerror(errno));
        }
        // Otherwise the child would inherit the buffered text and write it a second time when it
        // exits.
        fflush(nullptr);
        const double cpuBefore = ChildrenCpuSeconds();
        const pid_t parent = getpid();
        pid_t child = fork();
        if (child < 0) {
            throw std::runtime_error(std::string("fork: ") + strerror(errno));
        }
        if (child == 0) {
            InChild(name, parent);
        }
        // Done here and in the child, since either may run first: the group has to exist before
        // anything is sent to -child. The one that comes second changes nothing.
        setpgid(child, child);
        int status = 0;
        bool timedOut = !Reap(child, status);
        // What the test left running outside a sandbox goes with it.
        kill(-child, SIGKILL);
        Outcome outcome = Judge(status, timedOut);
        // Taken after Reap(), because the kernel adds a child's time only once it has been waited
        // for.
        outcome.cpuSeconds = ChildrenCpuSeconds() - cpuBefore;
        return outcome;
    }

    // What the test wrote, when it was kept aside.
    std::string Output() const
    {
        std::string text;
        if (capture_) {
            // The offset stands where the children stopped writing, so reading has to start from
            // the beginning.
            lseek(output_.Get(), 0, SEEK_SET);
            base::ReadAll(output_.Get(), &text);
        }
        return text;
    }

    bool Captures() const { return capture_; }

private:
    [[noreturn]] void InChild(const std::string &name, pid_t parent)
    {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the runner died before the prctl() above, no death signal will come; the changed
        // parent pid shows that case, and the child ends itself.
        if (getppid() != parent) {
            _exit(sandbox::kSetupFailed);
        }
        // The mask passes through fork and exec, so without this the test and the programs it
        // starts would run with SIGCHLD blocked.
        sigprocmask(SIG_SETMASK, &callerMask_, nullptr);
        if (inherited_ >= 0) {
            close(inherited_);
        }
        if (capture_) {
            // The copies made by dup2() do not carry close-on-exec, so programs the test starts
            // write to the same file.
            dup2(output_.Get(), STDOUT_FILENO);
            dup2(output_.Get(), STDERR_FILENO);
            output_.Reset();
        }
        if (isolation_ == Isolation::kProcess) {
            // Does not return: RunOne() ends the process through exit(), so the sandbox steps
            // below are for the other isolation only.
            RunOne(name, note_, false);
        }
        // The sandbox's init is the first process of a PID namespace, which
        // only a child of the one that made it can be.
        if (unshare(CLONE_NEWPID) != 0) {
            fprintf(stderr, "kest-sandbox: cannot create a PID namespace: %s\n", strerror(errno));
            _exit(sandbox::kSetupFailed);
        }
        // A second fork follows, with the same danger of text written twice.
        fflush(nullptr);
        pid_t init = fork();
        if (init == 0) {
            try {
                // The callback runs the test in a process of its own; the status returned here is
                // that process's, which the runner could not collect itself.
                int status =
                    sandbox::RunInit(stage_, layout_, [&] { RunOne(name, note_, kJudged); });
                // Written before the flag, so that a set flag vouches for the status.
                note_->waitStatus = status;
                note_->reaped = 1;
                _exit(0);
            } catch (const std::exception &error) {
                fprintf(stderr, "kest-sandbox: %s\n", error.what());
                _exit(sandbox::kSetupFailed);
            }
        }
        int status = 0;
        while (init > 0 && waitpid(init, &status, 0) < 0 && errno == EINTR) {
        }
        // Init's exit code is handed up unchanged. A failed fork or an init ended by a signal
        // becomes kSetupFailed, as neither has a code to pass on.
        _exit(init > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : sandbox::kSetupFailed);
    }

    // Waits for the child up to the limit: false when it had to be stopped.
    bool Reap(pid_t child, int &status)
    {
        const double deadline = Seconds() + options_.limitSeconds;
        for (;;) {
            // Asked first on each round, without blocking, so a child that ended just at the
            // deadline still counts as finished.
            pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child) {
                return true;
            }
            double left = deadline - Seconds();
            if (left <= 0) {
                // To the whole group, then to the child by its own pid in case it has no group
                // yet. The wait after that may block, since SIGKILL cannot be caught; it leaves no
                // zombie and retries when interrupted.
                kill(-child, SIGKILL);
                kill(child, SIGKILL);
                while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
                }
                return false;
            }
            // Splits the remaining time: 2.5 s becomes 2 s and 500000000 ns.
            struct timespec wait = {
                static_cast<time_t>(left),
                static_cast<long>((left - static_cast<double>(static_cast<time_t>(left))) * 1e9)};
            // Wakes on a SIGCHLD or when the time is up. The result does not matter: the loop asks
            // waitpid() and the clock again, so a leftover signal of an earlier child costs one
            // more round.
            sigtimedwait(&childEnded_, nullptr, &wait);
        }
    }

    static std::string SignalName(int signal)
    {
        return std::to_string(signal) + " (" + strsignal(signal) + ")";
    }

    // The order of the checks decides the verdict: the limit first, then whether the sandbox gave
    // a status at all, then a death by signal, then the sanitizer's notes, and only then the
    // result the test itself reported. A passed test has to get through all of them.
    Outcome Judge(int status, bool timedOut) const
    {
        if (timedOut) {
            return {"timed out",
                    "stopped at its limit of " + std::to_string(options_.limitSeconds) + " s"};
        }
        if (isolation_ == Isolation::kSandbox) {
            if (!note_->reaped) {
                return {"failed", WIFEXITED(status) && WEXITSTATUS(status) == sandbox::kSetupFailed
                                      ? "its sandbox could not be made"
                                      : "its sandbox ended before the test"};
            }
            // Until here `status` was that of the middle process; from here on it is the test's
            // own, so both isolations are judged alike.
            status = note_->waitStatus;
        }
        if (WIFSIGNALED(status)) {
            return {"crashed", "killed by signal " + SignalName(WTERMSIG(status))};
        }
        int code = WEXITSTATUS(status);
        // A caught signal the test got over, with its result in and exit status 0, is not held
        // against it.
        if (note_->caughtSignal != 0 && (!note_->ended || code != 0)) {
            return {"crashed", "signal " + SignalName(note_->caughtSignal) +
                                   ", caught by the sanitizer (its report above), exit status " +
                                   std::to_string(code)};
        }
        // Without a result the report cut the test short, which is a crash. With one, the report
        // came later, for example from the leak check at exit, and the test counts as failed.
        if (note_->sanitizerEnded && !note_->ended) {
            return {"crashed",
                    "ended by a sanitizer's report (above), exit status " + std::to_string(code)};
        }
        if (note_->sanitizerEnded) {
            return {"failed", "a sanitizer's report (above) after the test ended, exit status " +
                                  std::to_string(code)};
        }
        // For example a test whose code calls exit() halfway: even exit status 0 is no pass
        // without a result.
        if (!note_->ended) {
            return {"failed", "it ended without a result, exit status " + std::to_string(code)};
        }
        // Before the exit status is looked at: RUN_ALL_TESTS() returns 1 for a failed test, which
        // would otherwise be described as trouble after the test ended.
        if (note_->outcome == 1) {
            return {"failed", ""};
        }
        if (code != 0) {
            return {"failed", "exit status " + std::to_string(code) + " after the test ended"};
        }
        if (note_->outcome == 2) {
            std::string reason(note_->skipReason,
                               strnlen(note_->skipReason, sizeof note_->skipReason));
            // Trailing newlines would break the one line RunAll() prints for a test.
            while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) {
                reason.pop_back();
            }
            return {"skipped", reason};
        }
        return {"passed", ""};
    }

    const RunnerOptions options_;
    const Isolation isolation_;
    const bool capture_;
    // Closed in each child, so that a process a test leaves behind does not hold the report open.
    const int inherited_;
    Note *note_ = nullptr;
    base::UniqueFd output_;
    // Empty unless the tests are sandboxed, which is how the destructor knows whether there is a
    // folder to remove.
    std::string stage_;
    sandbox::SandboxLayout layout_;
    sigset_t childEnded_;
    // The signal mask from before the constructor, for the children and for the destructor to put
    // back.
    sigset_t callerMask_;
};

void WriteList(const std::string &path, const std::vector<std::string> &names,
               const std::set<std::string> &first)
{
    std::string text;
    for (const std::string &name : names) {
        text += (first.count(name) ? "first\t" : "rest\t") + name + "\n";
    }
    // Written beside the target and then renamed over it, so a reader such as ListedIn() finds
    // either the old list or the whole new one. The name ends in ".tmp", which ListedIn() does not
    // pick up.
    std::string temporary = path + ".tmp";
    base::UniqueFd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.Valid() || !base::WriteAll(fd.Get(), text) ||
        rename(temporary.c_str(), path.c_str()) != 0) {
        throw std::runtime_error("cannot write " + path + ": " + strerror(errno));
    }
}

std::string Upper(std::string text)
{
    for (char &c : text) {
        // ASCII letters only, so the locale has no say: "timed out" becomes "TIMED OUT".
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return text;
}

// Chooses the tests, narrows them by pattern, part and shard, and runs them in order. Returns 0
// when no test failed, 1 for a failure or a pattern that names nothing, and 2 when a sandbox is
// wanted without root.
int RunAll(const RunnerOptions &options, Isolation isolation, const char *program)
{
    std::vector<std::string> chosen = ChosenBy(GTEST_FLAG_GET(filter));
    std::set<std::string> first;
    if (!options.first.empty()) {
        std::vector<std::string> named = ChosenBy(options.first);
        first.insert(named.begin(), named.end());
    }
    if (!options.list.empty()) {
        // Listing comes before the root check and runs no test, so an ordinary user can write the
        // list of sandboxed tests too.
        WriteList(options.list, chosen, first);
        return 0;
    }
    if (isolation == Isolation::kSandbox && kJudged) {
        PrepareTrustCheck();
    }
    if (isolation == Isolation::kSandbox && geteuid() != 0) {
        fprintf(stderr, "%s makes an appliance sandbox for each of its tests, which takes root\n",
                program);
        return 2;
    }
    std::vector<std::string> found = FoundByRegex(chosen);
    // No match in this program alone is fine if the pattern names a test in one of the lists: the
    // run then goes on with no tests and returns 0.
    if (found.empty() && TestRegex() != nullptr &&
        (options.lists.empty() || FoundBy(TestRegex(), ListedIn(options.lists)).empty())) {
        // Run by hand for a pattern, every shard of every program runs: that
        // none of the build's tests is named is a mistake, not a pass.
        const std::string of =
            options.lists.empty() ? "program" : "build (" + options.lists + "/*.tests)";
        fprintf(stderr, "%s: KEST_TEST_REGEX '%s' names no test of this %s\n", program, TestRegex(),
                of.c_str());
        return 1;
    }
    std::vector<std::string> tests;
    unsigned index = 0;
    for (const std::string &name : found) {
        // Tests of the other part are dropped before the index counts them, so the shards divide
        // evenly what is left of this part.
        if (!options.part.empty() && (options.part == "first") != (first.count(name) > 0)) {
            continue;
        }
        // Deals the tests out in turn: shard 2 of 3 takes indexes 1, 4, 7. Shard 0 takes them all,
        // and the short circuit keeps the modulo away from a shard count of 0.
        if (options.shard == 0 || index++ % options.shards == options.shard - 1) {
            tests.push_back(name);
        }
    }

    base::UniqueFd report;
    if (!options.report.empty()) {
        report = base::UniqueFd(
            open(options.report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!report.Valid()) {
            throw std::runtime_error("cannot write " + options.report + ": " + strerror(errno));
        }
    }
    Runner runner(options, isolation, report.Get());
    std::vector<std::string> failed;
    unsigned skipped = 0;
    const double started = Seconds();
    for (const std::string &name : tests) {
        const double start = Seconds();
        Outcome outcome = runner.Run(name);
        const double seconds = Seconds() - start;
        bool good = outcome.result == "passed" || outcome.result == "skipped";
        if (!good && runner.Captures()) {
            std::string output = runner.Output();
            fwrite(output.data(), 1, output.size(), stdout);
            if (!output.empty() && output.back() != '\n') {
                fputc('\n', stdout);
            }
        }
        printf("[ %9s %7.3f s ] %s%s%s\n", Upper(outcome.result).c_str(), seconds, name.c_str(),
               outcome.why.empty() ? "" : ": ", outcome.why.c_str());
        fflush(stdout);
        if (report.Valid()) {
            char line[64];
            // Completes a report line of name, result, elapsed seconds and CPU seconds, separated
            // by tabs. Only the numbers go through the fixed buffer; the name, of any length, is
            // joined as a string.
            snprintf(line, sizeof line, "\t%.3f\t%.3f\n", seconds, outcome.cpuSeconds);
            // Written after each test, so a run that is stopped early still leaves the results it
            // had.
            base::WriteAll(report.Get(), name + "\t" + outcome.result + line);
        }
        if (!good) {
            failed.push_back(name);
        }
        skipped += outcome.result == "skipped";
    }
    // Passed is what remains: of 10 tests with 2 skipped and 1 failed, 7 passed.
    printf("== %zu tests in %.1f s: %zu passed, %u skipped, %zu failed\n", tests.size(),
           Seconds() - started, tests.size() - skipped - failed.size(), skipped, failed.size());
    for (const std::string &name : failed) {
        printf("   failed: %s\n", name.c_str());
    }
    fflush(stdout);
    return failed.empty() ? 0 : 1;
}

}  // namespace

int RunTestProgram(int argc, char **argv, Isolation isolation)
{
    // Removes the flags Google Test knows from argv, so ParseOptions() can treat what it does not
    // know as an error.
    testing::InitGoogleTest(&argc, argv);
    // A plain listing needs no children, and a program started inside a test's sandbox must not
    // build another one around its tests; both are left to Google Test directly.
    if (GTEST_FLAG_GET(list_tests) || (isolation == Isolation::kSandbox && InSandbox())) {
        return RUN_ALL_TESTS();
    }
    try {
        return RunAll(ParseOptions(argc, argv), isolation, argv[0]);
    } catch (const std::exception &error) {
        // Bad arguments and failures of the runner itself end here with 2, apart from the 1 that
        // stands for failed tests.
        fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 2;
    }
}

}  // namespace kest::test
