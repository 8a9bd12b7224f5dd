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

#include "file_handles.h"
#include "file_io.h"
#include "file_trust.h"
#include "proc_child.h"

namespace kest::core {

namespace {

// A caller started without standard descriptors gets new ones as 0 to 2,
// which the child's /dev/null would replace before they reach the program:
// every descriptor made for the child is kept above them.
UniqueFd AboveStandard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO) {
        return UniqueFd(fd);
    }
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int error = errno;
    close(fd);
    errno = error;
    return UniqueFd(moved);
}

bool MakePipe(UniqueFd &readEnd, UniqueFd &writeEnd)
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
UniqueFd ChildEndFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
#else
    (void)pid;
    return UniqueFd();
#endif
}

// A descriptor of the caller's for the child: one of the standard ones is
// copied above them first, since the child sets those up afresh.
bool ForChild(int fd, UniqueFd &copy, int &childFd)
{
    childFd = fd;
    if (fd >= 0 && fd <= STDERR_FILENO) {
        copy = UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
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
    bool detach = false;      // a session of its own, as init's orphan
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
    int error = errno;
    pthread_sigmask(SIG_SETMASK, &plan.mask, nullptr);
    munmap(stack, kStackBytes);
    errno = error;
    return pid;
}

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

struct Program::State {
    pid_t pid = -1;
    UniqueFd readBack;  // Out::kCapture, Err::kCapture or Out::kPipe
    UniqueFile stream;  // readBack's, once the caller asked for it
    bool pipeForCaller = false;
    bool limited = false;
    int64_t deadline = 0;  // NowMillis() when the limit runs out
    bool ownGroup = false;
    RunEnding ending;
    ChildStatusGuard guard;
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
    using Out = RunOptions::Out;
    using Err = RunOptions::Err;
    bool readOut = options.out == Out::kCapture || options.out == Out::kPipe;
    bool readErr = options.err == Err::kCapture;
    auto fail = [&state](int error) {
        state.ending.error = error;
        return false;
    };
    if (argv.empty() || options.input.size() > kMaxRunInput || (readOut && readErr)) {
        return fail(EINVAL);
    }

    // Everything the child needs is made before it starts: the child only
    // moves descriptors and execs.
    UniqueFd input;
    if (!options.input.empty()) {
        UniqueFd writeEnd;
        if (!MakePipe(input, writeEnd) || !WriteAll(writeEnd.Get(), options.input)) {
            return fail(errno);
        }
    }
    UniqueFd outFile;
    if (options.out == Out::kFile || options.out == Out::kAppend) {
        // Often a fixed name under /tmp: written only as our own file, else
        // made anew in place of whatever someone else left there.
        int flags = O_WRONLY | (options.out == Out::kAppend ? O_APPEND : O_TRUNC);
        outFile = AboveStandard(OpenOwnedOrNew(options.outFile.c_str(), flags, options.outFileMode));
        if (!outFile.Valid() || fchmod(outFile.Get(), options.outFileMode) != 0) {
            return fail(errno);
        }
    }
    UniqueFd readBackChild;
    if ((readOut || readErr) && !MakePipe(state.readBack, readBackChild)) {
        return fail(errno);
    }
    state.pipeForCaller = options.out == Out::kPipe;
    // Closed by a successful exec; a failed one writes its errno into it.
    UniqueFd execReport;
    UniqueFd execReportChild;
    if (!MakePipe(execReport, execReportChild)) {
        return fail(errno);
    }
    std::vector<char *> args;
    for (const std::string &arg : argv) {
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);
    const char *file = options.program.empty() ? args[0] : options.program.c_str();
    const char *path = getenv("PATH");
    std::string pathEntry = path != nullptr ? std::string("PATH=") + path : std::string();
    char *pathOnly[] = {path != nullptr ? pathEntry.data() : nullptr, nullptr};

    int inFd = input.Valid() ? input.Get() : options.inputFd;
    int outFd = readOut ? readBackChild.Get()
                : outFile.Valid() ? outFile.Get()
                : options.out == Out::kFd ? options.outFd
                                          : -1;
    int errFd = readErr ? readBackChild.Get() : options.err == Err::kFd ? options.errFd : -1;

    ChildPlan plan;
    UniqueFd inCopy, outCopy, errCopy;
    if (!ForChild(inFd, inCopy, plan.in) || !ForChild(outFd, outCopy, plan.out) ||
        !ForChild(errFd, errCopy, plan.err)) {
        return fail(errno);
    }
    plan.file = file;
    plan.args = args.data();
    plan.environment = options.pathOnlyEnvironment ? pathOnly : nullptr;
    plan.searchPath = options.searchPath;
    plan.detach = options.detach;
    plan.ownGroup = options.ownProcessGroup;
    plan.newSession = options.newSession;
    plan.nullStandard = !options.keepCallerStandard;
    plan.errWithOut = options.err == Err::kWithOutput;
    plan.report = execReportChild.Get();

    bool ownGroup = options.ownProcessGroup;
    bool detach = options.detach;
    pid_t pid;
    if (detach) {
        // The middle child ends at once, so the program is init's to reap.
        pid = fork();
        if (pid == 0) {
            int error = SpawnChild(plan) < 0 ? errno : 0;
            if (error != 0) {
                ssize_t ignored = write(execReportChild.Get(), &error, sizeof error);
                (void)ignored;
            }
            _exit(error != 0 ? 127 : 0);
        }
    } else {
        pid = SpawnChild(plan);
    }
    if (pid < 0) {
        return fail(errno);
    }
    // The limit counts from the start.
    if (options.timeoutSeconds > 0 || options.timeoutMillis > 0) {
        // Long limits are cut to what the clock arithmetic holds.
        const int64_t most = int64_t{0x7FFFFFFF} * 1000;
        int64_t millis = static_cast<int64_t>(options.timeoutSeconds) * 1000 +
                         static_cast<int64_t>(options.timeoutMillis);
        state.limited = true;
        state.deadline = NowMillis() + (millis > most || millis < 0 ? most : millis);
    }
    state.ownGroup = ownGroup;
    readBackChild.Reset();
    execReportChild.Reset();
    if (detach) {
        int middle = 0;
        WaitChild(pid, &middle);
        state.limited = false;
    }
    int error = 0;
    ssize_t got;
    while ((got = read(execReport.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    state.pid = detach ? -1 : pid;
    if (detach) {
        state.readBack.Reset();
        state.ending.started = got <= 0;
        state.ending.execFailed = got > 0;
        state.ending.error = got > 0 ? error : 0;
        return got <= 0;
    }
    if (got > 0) {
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
    const pid_t pid = state.pid;
    state.pid = -1;
    int status = 0;
    bool reaped = false;
    bool waitFailed = false;
    int waitError = 0;
    auto reap = [&](int flags) {
        pid_t done;
        while ((done = waitpid(pid, &status, flags)) < 0 && errno == EINTR) {
        }
        if (done == pid) {
            reaped = true;
        } else if (done < 0) {
            // Reaped behind our back (SIGCHLD ignored by another thread's
            // doing): its status is lost, which the callers of old took as 0.
            reaped = true;
            waitFailed = errno != ECHILD;
            waitError = errno;
            status = 0;
        }
    };
    auto readSome = [&](bool block) {
        char buffer[4096];
        for (;;) {
            ssize_t n = read(state.readBack.Get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EAGAIN) {
                return true;
            }
            if (n <= 0) {
                state.readBack.Reset();
                return false;
            }
            if (captured != nullptr) {
                captured->append(buffer, static_cast<size_t>(n));
            }
            // What passed through may be a secret.
            explicit_bzero(buffer, static_cast<size_t>(n));
            if (!block) {
                return true;
            }
        }
    };
    if (state.pipeForCaller) {
        // The caller has read what it wanted.
        state.stream.reset();
        state.readBack.Reset();
    }

    if (!state.limited) {
        if (state.readBack.Valid()) {
            readSome(true);
        }
        reap(0);
    } else {
        const int64_t deadline = state.deadline;
        UniqueFd ended = ChildEndFd(pid);
        if (state.readBack.Valid()) {
            fcntl(state.readBack.Get(), F_SETFL, O_NONBLOCK);
        }
        int pauseMillis = 1;
        for (;;) {
            reap(WNOHANG);
            if (reaped) {
                if (state.readBack.Valid()) {
                    while (readSome(false) && state.readBack.Valid()) {
                        struct pollfd rest = {state.readBack.Get(), POLLIN, 0};
                        if (poll(&rest, 1, 0) <= 0) {
                            break;
                        }
                    }
                }
                break;
            }
            int64_t left = deadline - NowMillis();
            if (left <= 0) {
                if (state.ownGroup) {
                    kill(-pid, SIGTERM);
                }
                kill(pid, SIGTERM);
                usleep(500);
                if (state.ownGroup) {
                    kill(-pid, SIGKILL);
                }
                kill(pid, SIGKILL);
                reap(0);
                state.ending.timedOut = true;
                break;
            }
            struct pollfd fds[2];
            nfds_t count = 0;
            if (state.readBack.Valid()) {
                fds[count++] = {state.readBack.Get(), POLLIN, 0};
            }
            if (ended.Valid()) {
                fds[count++] = {ended.Get(), POLLIN, 0};
            }
            // Without a descriptor for the child's end, look again soon,
            // less often the longer it runs.
            int wait = ended.Valid() ? static_cast<int>(left < 0x7FFFFFFF ? left : 0x7FFFFFFF)
                                     : static_cast<int>(left < pauseMillis ? left : pauseMillis);
            pauseMillis = pauseMillis < 64 ? pauseMillis * 2 : 64;
            if (poll(fds, count, wait) > 0 && state.readBack.Valid() && (fds[0].revents & (POLLIN | POLLHUP))) {
                readSome(false);
            }
        }
    }
    state.readBack.Reset();
    if (waitFailed) {
        state.ending.started = false;
        state.ending.error = waitError;
    }
    state.ending.status = status;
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

RunEnding Run(const std::vector<std::string> &argv, const RunOptions &options, std::string *captured)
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
