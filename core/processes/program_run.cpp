// The program runner: a child started without copying the caller's memory, its
// descriptors, input and output set up as the options ask, and its wait with
// the time limit, the read back and the kill.

#include "program_run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "errno_keeper.h"
#include "file_handles.h"
#include "file_io.h"
#include "file_trust.h"
#include "proc_child.h"

namespace kest::core {

namespace {

// A caller started without standard descriptors gets new ones as 0 to 2,
// which the child's /dev/null would replace before they reach the program:
// every descriptor made for the child is kept above them.
base::UniqueFd AboveStandard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO) {
        return base::UniqueFd(fd);
    }
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    base::ErrnoKeeper keep;
    close(fd);
    return base::UniqueFd(moved);
}

bool MakePipe(base::UniqueFd &readEnd, base::UniqueFd &writeEnd)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd = AboveStandard(ends[0]);
    writeEnd = AboveStandard(ends[1]);
    return readEnd.Valid() && writeEnd.Valid();
}

int64_t NowMillis()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A descriptor that becomes readable when the child ends, where the kernel
// offers one; -1 otherwise (the wait then polls).
base::UniqueFd ChildEndFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return base::UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
#else
    (void)pid;
    return base::UniqueFd();
#endif
}

// A descriptor of the caller's for the child: one of the standard ones is
// copied above them first, since the child sets those up afresh.
bool ForChild(int fd, base::UniqueFd &copy, int &childFd)
{
    childFd = fd;
    if (fd >= 0 && fd <= STDERR_FILENO) {
        copy = base::UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
        childFd = copy.Get();
        return copy.Valid();
    }
    return true;
}

// What the child does between its start and the exec. Its descriptors are
// all above the standard ones, and every descriptor of ours (the lock
// table's among them) is closed by the exec.
struct ChildPlan {
    const char *file = nullptr;
    char **args = nullptr;
    char **environment = nullptr;  // null: the caller's
    bool searchPath = false;
    bool detach = false;  // a session of its own, as init's orphan
    bool ownGroup = false;
    bool newSession = false;  // a session of its own, in "/"
    bool nullStandard = false;
    int in = -1;
    int out = -1;
    int err = -1;
    bool errWithOut = false;
    int report = -1;  // gets errno when the program cannot be run
    sigset_t mask;    // the caller's, which the program starts with
};

// The child shares the caller's memory until its exec (the caller waits
// meanwhile), so it only makes system calls, on a stack of its own; left
// uninstrumented, as the sanitizers' bookkeeping would be the caller's.
__attribute__((no_sanitize("address"))) int ChildMain(void *argument)
{
    const ChildPlan &plan = *static_cast<const ChildPlan *>(argument);
    // A handler of the caller's would run on the caller's memory: none runs
    // here, and the program starts with the caller's mask, as after a fork.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action;
        if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler != SIG_IGN &&
            action.sa_handler != SIG_DFL) {
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            sigaction(sig, &action, nullptr);
        }
    }
    if (plan.detach) {
        setsid();
    }
    if (plan.ownGroup) {
        setpgid(0, 0);
    }
    if (plan.newSession) {
        setsid();
        // "/" is always there; should it fail, the child merely stays put.
        int ignored = chdir("/");
        (void)ignored;
    }
    if (plan.nullStandard) {
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            if (null > STDERR_FILENO) {
                close(null);
            }
        }
    }
    bool ready = (plan.in < 0 || dup2(plan.in, STDIN_FILENO) >= 0) &&
                 (plan.out < 0 || dup2(plan.out, STDOUT_FILENO) >= 0) &&
                 (plan.err < 0 || dup2(plan.err, STDERR_FILENO) >= 0) &&
                 (!plan.errWithOut || dup2(STDOUT_FILENO, STDERR_FILENO) >= 0);
    if (ready) {
        sigprocmask(SIG_SETMASK, &plan.mask, nullptr);
        if (plan.environment != nullptr) {
            if (plan.searchPath) {
                execvpe(plan.file, plan.args, plan.environment);
            } else {
                execve(plan.file, plan.args, plan.environment);
            }
        } else if (plan.searchPath) {
            execvp(plan.file, plan.args);
        } else {
            execv(plan.file, plan.args);
        }
    }
    int error = errno;
    ssize_t ignored = write(plan.report, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// Starts the child as a vfork does, without copying the caller's memory: for
// a large process, copying its page tables and then every page it writes
// cost more than the short programs it runs. The pid, or -1 with errno.
pid_t SpawnChild(ChildPlan &plan)
{
    // The exec needs little: the path search's buffer, an argument copy.
    constexpr size_t kStackBytes = 256 * 1024;
    void *stack = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        return -1;
    }
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &plan.mask);
    // The stack grows down on both targets.
    pid_t pid = clone(ChildMain, static_cast<char *>(stack) + kStackBytes,
                      CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    base::ErrnoKeeper keep;
    pthread_sigmask(SIG_SETMASK, &plan.mask, nullptr);
    munmap(stack, kStackBytes);
    return pid;
}

// Why the options cannot be run as given: EINVAL, or 0.
int Refusal(const std::vector<std::string> &argv, const RunOptions &options)
{
    using Out = RunOptions::Out;
    bool readOut = options.out == Out::kCapture || options.out == Out::kPipe;
    bool readErr = options.err == RunOptions::Err::kCapture;
    bool limited = options.timeoutSeconds > 0 || options.timeoutMillis > 0;
    bool detach = options.Has(RunOptions::kDetach);
    bool ownGroup = options.Has(RunOptions::kOwnProcessGroup);
    bool refused = argv.empty() || options.input.size() > kMaxRunInput || (readOut && readErr) ||
                   (detach && (readOut || readErr || limited || ownGroup)) ||
                   (ownGroup && options.Has(RunOptions::kNewSession));
    return refused ? EINVAL : 0;
}

// The descriptors made for the child before it starts, all above the
// standard ones.
struct ChildDescriptors {
    base::UniqueFd input;  // its standard input, holding options.input
    base::UniqueFd outFile;
    base::UniqueFd readBackChild;  // the child's end of the read-back pipe
    // Closed by a successful exec; a failed one writes its errno into it.
    base::UniqueFd execReport;
    base::UniqueFd execReportChild;
    // The caller's standard descriptors handed on, copied above them.
    base::UniqueFd inCopy, outCopy, errCopy;
};

// The input's bytes in a pipe, its write end closed: false with errno.
bool OpenInput(const RunOptions &options, base::UniqueFd &input)
{
    if (options.input.empty()) {
        return true;
    }
    base::UniqueFd writeEnd;
    return MakePipe(input, writeEnd) && WriteAll(writeEnd.Get(), options.input);
}

// Out::kFile and Out::kAppend's file: false with errno.
bool OpenOutputFile(const RunOptions &options, base::UniqueFd &outFile)
{
    using Out = RunOptions::Out;
    if (options.out == Out::kFile || options.out == Out::kAppend) {
        // Often a fixed name under /tmp: written only as our own file, else
        // made anew in place of whatever someone else left there.
        int flags = O_WRONLY | (options.out == Out::kAppend ? O_APPEND : O_TRUNC);
        outFile =
            AboveStandard(OpenOwnedOrNew(options.outFile.c_str(), flags, options.outFileMode));
        if (!outFile.Valid() || fchmod(outFile.Get(), options.outFileMode) != 0) {
            return false;
        }
    }
    return true;
}

// Every descriptor the options ask for, `readBack` the caller's end of the
// read-back pipe: false with errno.
bool OpenDescriptors(const RunOptions &options, ChildDescriptors &fds, base::UniqueFd &readBack)
{
    bool readBackWanted = options.out == RunOptions::Out::kCapture ||
                          options.out == RunOptions::Out::kPipe ||
                          options.err == RunOptions::Err::kCapture;
    return OpenInput(options, fds.input) && OpenOutputFile(options, fds.outFile) &&
           (!readBackWanted || MakePipe(readBack, fds.readBackChild)) &&
           MakePipe(fds.execReport, fds.execReportChild);
}

// The exec's arguments as C strings, alive while the child starts.
class ChildArguments {
public:
    ChildArguments(const std::vector<std::string> &argv, const RunOptions &options)
    {
        for (const std::string &arg : argv) {
            args_.push_back(const_cast<char *>(arg.c_str()));
        }
        args_.push_back(nullptr);
        file_ = options.program.empty() ? args_[0] : options.program.c_str();
        const char *path = getenv("PATH");
        if (path != nullptr) {
            pathEntry_ = std::string("PATH=") + path;
            pathOnly_[0] = pathEntry_.data();
        }
    }
    ChildArguments(const ChildArguments &) = delete;
    ChildArguments &operator=(const ChildArguments &) = delete;

    const char *File() const { return file_; }
    char **Args() { return args_.data(); }
    // An environment of PATH alone (empty when the caller has none).
    char **PathOnly() { return pathOnly_; }

private:
    std::vector<char *> args_;
    const char *file_ = nullptr;
    std::string pathEntry_;
    char *pathOnly_[2] = {nullptr, nullptr};
};

// What the child is to do, from the options and the descriptors made for
// it: false with errno.
bool PlanChild(const RunOptions &options, ChildDescriptors &fds, ChildArguments &arguments,
               ChildPlan &plan)
{
    using Out = RunOptions::Out;
    using Err = RunOptions::Err;
    bool readOut = options.out == Out::kCapture || options.out == Out::kPipe;
    int inFd = fds.input.Valid() ? fds.input.Get() : options.inputFd;
    int outFd = readOut                   ? fds.readBackChild.Get()
                : fds.outFile.Valid()     ? fds.outFile.Get()
                : options.out == Out::kFd ? options.outFd
                                          : -1;
    int errFd = options.err == Err::kCapture ? fds.readBackChild.Get()
                : options.err == Err::kFd    ? options.errFd
                                             : -1;
    if (!ForChild(inFd, fds.inCopy, plan.in) || !ForChild(outFd, fds.outCopy, plan.out) ||
        !ForChild(errFd, fds.errCopy, plan.err)) {
        return false;
    }
    plan.file = arguments.File();
    plan.args = arguments.Args();
    plan.environment =
        options.Has(RunOptions::kPathOnlyEnvironment) ? arguments.PathOnly() : nullptr;
    plan.searchPath = options.Has(RunOptions::kSearchPath);
    plan.detach = options.Has(RunOptions::kDetach);
    plan.ownGroup = options.Has(RunOptions::kOwnProcessGroup);
    plan.newSession = options.Has(RunOptions::kNewSession);
    plan.nullStandard = !options.Has(RunOptions::kKeepCallerStandard);
    plan.errWithOut = options.err == Err::kWithOutput;
    plan.report = fds.execReportChild.Get();
    return true;
}

// The detached start: a middle child starts the program and ends at once,
// so the program is init's to reap. The middle child's pid, or -1 with
// errno; a failed start is reported as a failed exec is.
pid_t SpawnDetached(ChildPlan &plan)
{
    pid_t pid = fork();
    if (pid == 0) {
        int error = SpawnChild(plan) < 0 ? errno : 0;
        if (error != 0) {
            ssize_t ignored = write(plan.report, &error, sizeof error);
            (void)ignored;
        }
        _exit(error != 0 ? 127 : 0);
    }
    return pid;
}

// Reads the exec report once the child's end is closed: the errno of a
// failed exec, or 0 once a successful one closed it.
int ExecError(int report)
{
    int error = 0;
    ssize_t got;
    while ((got = read(report, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return got > 0 ? error : 0;
}

// The pause between SIGTERM and SIGKILL at the time limit: long enough for
// a program already on a CPU to act on SIGTERM (end its own children, take
// its temporary files away), short because the caller has waited its whole
// limit already and a program that ignores SIGTERM must not add to it.
constexpr useconds_t kTermBeforeKillMicros = 500;

// Stops a program at its time limit, with its process group when it has
// one of its own.
void StopAtLimit(pid_t pid, bool ownGroup)
{
    if (ownGroup) {
        kill(-pid, SIGTERM);
    }
    kill(pid, SIGTERM);
    usleep(kTermBeforeKillMicros);
    if (ownGroup) {
        kill(-pid, SIGKILL);
    }
    kill(pid, SIGKILL);
}

// Waits for one started child, reading what it writes to be read back.
class ChildWaiter {
public:
    ChildWaiter(pid_t pid, base::UniqueFd &readBack, std::string *captured)
        : pid_(pid), readBack_(readBack), captured_(captured)
    {
    }

    // Reads all it writes, then reaps it.
    void WaitUnlimited()
    {
        if (readBack_.Valid()) {
            ReadSome(true);
        }
        Reap(0);
    }

    // Reads and waits until the deadline (a NowMillis() time), then stops
    // it: true when it had to be stopped.
    bool WaitUntil(int64_t deadline, bool ownGroup)
    {
        base::UniqueFd ended = ChildEndFd(pid_);
        if (readBack_.Valid()) {
            fcntl(readBack_.Get(), F_SETFL, O_NONBLOCK);
        }
        int pauseMillis = 1;
        for (;;) {
            Reap(WNOHANG);
            if (reaped_) {
                ReadWhatIsLeft();
                return false;
            }
            int64_t left = deadline - NowMillis();
            if (left <= 0) {
                StopAtLimit(pid_, ownGroup);
                Reap(0);
                return true;
            }
            AwaitChange(ended, left, pauseMillis);
        }
    }

    // Into the ending: its wait status, or not started when the status was
    // lost to an error.
    void Record(RunEnding &ending) const
    {
        if (waitFailed_) {
            ending.started = false;
            ending.error = waitError_;
        }
        ending.status = status_;
    }

private:
    void Reap(int flags)
    {
        pid_t done;
        while ((done = waitpid(pid_, &status_, flags)) < 0 && errno == EINTR) {
        }
        if (done == pid_) {
            reaped_ = true;
        } else if (done < 0) {
            // Reaped behind our back (SIGCHLD ignored by another thread's
            // doing): its status is lost. The program has ended and nothing
            // tells of a failure, so it reads as an exit with 0.
            reaped_ = true;
            waitFailed_ = errno != ECHILD;
            waitError_ = errno;
            status_ = 0;
        }
    }

    // Reads one piece, or with `block` all up to the end: false at the end
    // (the pipe then closed), true while more may come.
    bool ReadSome(bool block)
    {
        char buffer[4096];
        for (;;) {
            ssize_t n = read(readBack_.Get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EAGAIN) {
                return true;
            }
            if (n <= 0) {
                readBack_.Reset();
                return false;
            }
            if (captured_ != nullptr) {
                captured_->append(buffer, static_cast<size_t>(n));
            }
            // What passed through may be a secret.
            explicit_bzero(buffer, static_cast<size_t>(n));
            if (!block) {
                return true;
            }
        }
    }

    // Once it has ended: what it wrote and is still in the pipe.
    void ReadWhatIsLeft()
    {
        if (!readBack_.Valid()) {
            return;
        }
        while (ReadSome(false) && readBack_.Valid()) {
            struct pollfd rest = {readBack_.Get(), POLLIN, 0};
            if (poll(&rest, 1, 0) <= 0) {
                break;
            }
        }
    }

    // Sleeps until it writes, ends, or `left` milliseconds pass, and reads
    // what it wrote.
    void AwaitChange(const base::UniqueFd &ended, int64_t left, int &pauseMillis)
    {
        struct pollfd fds[2];
        nfds_t count = 0;
        if (readBack_.Valid()) {
            fds[count++] = {readBack_.Get(), POLLIN, 0};
        }
        if (ended.Valid()) {
            fds[count++] = {ended.Get(), POLLIN, 0};
        }
        // Without a descriptor for the child's end, look again soon, less
        // often the longer it runs.
        int wait = ended.Valid() ? static_cast<int>(left < 0x7FFFFFFF ? left : 0x7FFFFFFF)
                                 : static_cast<int>(left < pauseMillis ? left : pauseMillis);
        pauseMillis = pauseMillis < 64 ? pauseMillis * 2 : 64;
        if (poll(fds, count, wait) > 0 && readBack_.Valid() &&
            (fds[0].revents & (POLLIN | POLLHUP))) {
            ReadSome(false);
        }
    }

    const pid_t pid_;
    base::UniqueFd &readBack_;
    std::string *const captured_;
    int status_ = 0;
    bool reaped_ = false;
    bool waitFailed_ = false;
    int waitError_ = 0;
};

}  // namespace

bool RunEnding::Exited() const
{
    return started && WIFEXITED(status);
}

int RunEnding::ExitCode() const
{
    return Exited() ? WEXITSTATUS(status) : -1;
}

bool RunEnding::Succeeded() const
{
    return ExitCode() == 0;
}

int RunEnding::Result() const
{
    return execFailed ? kExecFailedResult : ExitCode();
}

struct Program::State {
    pid_t pid = -1;
    base::UniqueFd readBack;  // Out::kCapture, Err::kCapture or Out::kPipe
    UniqueFile stream;        // readBack's, once the caller asked for it
    bool pipeForCaller = false;
    bool limited = false;
    int64_t deadline = 0;  // NowMillis() when the limit runs out
    bool ownGroup = false;
    RunEnding ending;
    ChildStatusGuard guard;

    // Not started, for `error`.
    bool Fail(int error)
    {
        ending.error = error;
        return false;
    }

    // The limit counts from the start.
    void SetLimit(const RunOptions &options)
    {
        if (options.timeoutSeconds > 0 || options.timeoutMillis > 0) {
            // Long limits are cut to what the clock arithmetic holds.
            const int64_t most = int64_t{0x7FFFFFFF} * 1000;
            int64_t millis = static_cast<int64_t>(options.timeoutSeconds) * 1000 +
                             static_cast<int64_t>(options.timeoutMillis);
            limited = true;
            deadline = NowMillis() + (millis > most || millis < 0 ? most : millis);
        }
    }
};

Program::Program() = default;

Program::~Program()
{
    if (state_ != nullptr && state_->pid > 0) {
        Wait();
    }
}

FILE *Program::OutputStream()
{
    if (state_ == nullptr || !state_->pipeForCaller) {
        return nullptr;
    }
    if (state_->stream == nullptr && state_->readBack.Valid()) {
        state_->stream.reset(fdopen(state_->readBack.Get(), "r"));
        if (state_->stream != nullptr) {
            state_->readBack.Release();
        }
    }
    return state_->stream.get();
}

pid_t Program::Pid() const
{
    return state_ != nullptr ? state_->pid : -1;
}

void Program::Release()
{
    if (state_ != nullptr) {
        state_->pid = -1;
    }
}

bool Program::Start(const std::vector<std::string> &argv, const RunOptions &options)
{
    state_ = std::make_unique<State>();
    State &state = *state_;
    int refused = Refusal(argv, options);
    if (refused != 0) {
        return state.Fail(refused);
    }
    // Everything the child needs is made before it starts: the child only
    // moves descriptors and execs.
    ChildDescriptors fds;
    if (!OpenDescriptors(options, fds, state.readBack)) {
        return state.Fail(errno);
    }
    state.pipeForCaller = options.out == RunOptions::Out::kPipe;
    ChildArguments arguments(argv, options);
    ChildPlan plan;
    if (!PlanChild(options, fds, arguments, plan)) {
        return state.Fail(errno);
    }
    const bool detach = options.Has(RunOptions::kDetach);
    pid_t pid = detach ? SpawnDetached(plan) : SpawnChild(plan);
    if (pid < 0) {
        return state.Fail(errno);
    }
    state.SetLimit(options);
    state.ownGroup = options.Has(RunOptions::kOwnProcessGroup);
    // Only the child holds these now: the reads below see its end.
    fds.readBackChild.Reset();
    fds.execReportChild.Reset();
    if (detach) {
        int middle = 0;
        WaitChild(pid, &middle);
        int error = ExecError(fds.execReport.Get());
        state.readBack.Reset();
        state.ending.started = error == 0;
        state.ending.execFailed = error != 0;
        state.ending.error = error;
        return error == 0;
    }
    int error = ExecError(fds.execReport.Get());
    state.pid = pid;
    if (error != 0) {
        state.ending.execFailed = true;
        state.ending.error = error;
        Wait();
        state.ending.started = false;
        return false;
    }
    state.ending.started = true;
    return true;
}

RunEnding Program::Wait(std::string *captured)
{
    if (captured != nullptr) {
        captured->clear();
    }
    if (state_ == nullptr) {
        return RunEnding();
    }
    State &state = *state_;
    if (state.pid <= 0) {
        return state.ending;
    }
    ChildWaiter waiter(state.pid, state.readBack, captured);
    state.pid = -1;
    if (state.pipeForCaller) {
        // The caller has read what it wanted.
        state.stream.reset();
        state.readBack.Reset();
    }
    if (!state.limited) {
        waiter.WaitUnlimited();
    } else if (waiter.WaitUntil(state.deadline, state.ownGroup)) {
        state.ending.timedOut = true;
    }
    state.readBack.Reset();
    waiter.Record(state.ending);
    return state.ending;
}

bool Program::Ended(RunEnding *ending)
{
    if (state_ == nullptr) {
        *ending = RunEnding();
        return true;
    }
    State &state = *state_;
    if (state.pid > 0) {
        int status = 0;
        pid_t done;
        while ((done = waitpid(state.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (done == 0) {
            return false;
        }
        state.pid = -1;
        if (done < 0) {
            state.ending.started = false;
            state.ending.error = errno;
        }
        state.ending.status = status;
        state.stream.reset();
        state.readBack.Reset();
    }
    *ending = state.ending;
    return true;
}

RunEnding Run(const std::vector<std::string> &argv, const RunOptions &options,
              std::string *captured)
{
    if (captured != nullptr) {
        captured->clear();
    }
    Program program;
    if (!program.Start(argv, options)) {
        return program.Wait();
    }
    return program.Wait(captured);
}

RunEnding RunShellLine(const std::string &line, const RunOptions &options, std::string *captured)
{
    return Run({"/bin/sh", "-c", line}, options, captured);
}

std::vector<std::string> ArgvOf(const char *const argv[])
{
    std::vector<std::string> words;
    for (size_t i = 0; argv != nullptr && argv[i] != nullptr; ++i) {
        words.emplace_back(argv[i]);
    }
    return words;
}

std::string CommandText(const std::vector<std::string> &argv, const char *suffix)
{
    std::string text;
    for (const std::string &arg : argv) {
        text += (text.empty() ? "" : " ") + arg;
    }
    return text + suffix;
}

}  // namespace kest::core
