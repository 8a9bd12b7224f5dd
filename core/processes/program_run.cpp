// The program runner: a child started without copying the caller's memory, its
// descriptors, input and output set up as the options ask, and its wait with
// the time limit, the read back and the kill.

#include "program_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core_clock.h"
#include "errno_keeper.h"
#include "exec_rewrite.h"
#include "file_handles.h"
#include "file_io.h"
#include "file_trust.h"
#include "proc_child.h"
#include "program_child.h"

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

// Why the options cannot be run as given: EINVAL, or 0.
int Refusal(const std::vector<std::string> &argv, const RunOptions &options)
{
    using Out = RunOptions::Out;
    bool readOut = options.out == Out::kCapture || options.out == Out::kPipe;
    bool readErr = options.err == RunOptions::Err::kCapture;
    bool limited = options.timeoutSeconds > 0 || options.timeoutMillis > 0;
    bool detach = options.Has(RunOptions::kDetach);
    bool ownGroup = options.Has(RunOptions::kOwnProcessGroup);
    bool standardHandedOn = false;
    for (int fd : options.handOn) {
        standardHandedOn = standardHandedOn || fd <= STDERR_FILENO;
    }
    bool refused = argv.empty() || options.input.size() > kMaxRunInput || (readOut && readErr) ||
                   (detach && (readOut || readErr || limited || ownGroup)) ||
                   (ownGroup && options.Has(RunOptions::kNewSession)) || standardHandedOn ||
                   (!options.environment.empty() && options.Has(RunOptions::kPathOnlyEnvironment));
    return refused ? EINVAL : 0;
}

// The descriptors made for the child before it starts, all above the
// standard ones.
struct ChildDescriptors {
    base::UniqueFd null;   // /dev/null, unless the caller's standard ones stay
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

// /dev/null for the standard descriptors the options leave to it: false
// with errno, rather than hand the program the caller's terminal or log.
bool OpenNull(const RunOptions &options, base::UniqueFd &null)
{
    if (options.Has(RunOptions::kKeepCallerStandard)) {
        return true;
    }
    null = AboveStandard(open("/dev/null", O_RDWR | O_CLOEXEC));
    return null.Valid();
}

// Every descriptor handed on must be open: false with EBADF.
bool HandedOnOpen(const RunOptions &options)
{
    for (int fd : options.handOn) {
        if (fcntl(fd, F_GETFD) < 0) {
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
    return HandedOnOpen(options) && OpenNull(options, fds.null) && OpenInput(options, fds.input) &&
           OpenOutputFile(options, fds.outFile) &&
           (!readBackWanted || MakePipe(readBack, fds.readBackChild)) &&
           MakePipe(fds.execReport, fds.execReportChild);
}

// What the child execs, made ready before it starts: the argument vector,
// the files to try (the candidates on PATH for a search, each as the build's
// RewriteExec would have it run), the environment.
class ChildArguments {
public:
    ChildArguments(const std::vector<std::string> &argv, const RunOptions &options)
        : argv_(argv), searchPath_(options.Has(RunOptions::kSearchPath))
    {
        for (const std::string &arg : argv) {
            args_.push_back(const_cast<char *>(arg.c_str()));
        }
        args_.push_back(nullptr);
        Candidates(options.program.empty() ? argv[0] : options.program);
        // Stable from here on: the attempts point into them.
        rewritten_.reserve(candidates_.size());
        rewrittenArgs_.reserve(candidates_.size());
        for (const std::string &candidate : candidates_) {
            AddAttempt(candidate);
        }
        if (searchPath_) {
            scriptArgs_ = {const_cast<char *>("/bin/sh"), nullptr};
            scriptArgs_.insert(scriptArgs_.end(), args_.begin() + 1, args_.end());
        }
        const char *path = getenv("PATH");
        if (path != nullptr) {
            pathEntry_ = std::string("PATH=") + path;
            pathOnly_[0] = pathEntry_.data();
        }
        for (const std::string &entry : options.environment) {
            environment_.push_back(const_cast<char *>(entry.c_str()));
        }
        environment_.push_back(nullptr);
    }
    ChildArguments(const ChildArguments &) = delete;
    ChildArguments &operator=(const ChildArguments &) = delete;

    void Into(const RunOptions &options, ChildPlan &plan)
    {
        plan.attempts = attempts_.data();
        plan.attemptCount = attempts_.size();
        plan.searchPath = searchPath_;
        plan.scriptArgs = searchPath_ ? scriptArgs_.data() : nullptr;
        // The options' own environment, PATH alone (empty when the caller
        // has none), or the caller's.
        plan.environment = !options.environment.empty()                    ? environment_.data()
                           : options.Has(RunOptions::kPathOnlyEnvironment) ? pathOnly_
                                                                           : environ;
    }

private:
    // As execvp() searches: each entry of PATH (the C library's default
    // without one), an empty one meaning the working directory.
    void Candidates(const std::string &file)
    {
        if (!searchPath_ || file.empty() || file.find('/') != std::string::npos) {
            candidates_.push_back(file);
            return;
        }
        const char *path = getenv("PATH");
        const std::string dirs = path != nullptr ? path : "/bin:/usr/bin";
        candidates_.reserve(static_cast<size_t>(std::count(dirs.begin(), dirs.end(), ':')) + 1);
        for (size_t start = 0;;) {
            size_t end = std::min(dirs.find(':', start), dirs.size());
            candidates_.push_back(end == start ? file
                                               : dirs.substr(start, end - start) + "/" + file);
            if (end == dirs.size()) {
                break;
            }
            start = end + 1;
        }
    }

    void AddAttempt(const std::string &candidate)
    {
        ExecAttempt attempt;
        attempt.file = candidate.c_str();
        attempt.args = args_.data();
        attempt.asked = candidate.c_str();
        std::vector<std::string> instead;
        if (RewriteExec != nullptr && RewriteExec(candidate, argv_, instead) && !instead.empty()) {
            rewritten_.push_back(std::move(instead));
            std::vector<char *> &args = rewrittenArgs_.emplace_back();
            for (std::string &word : rewritten_.back()) {
                args.push_back(word.data());
            }
            args.push_back(nullptr);
            attempt.file = args[0];
            attempt.args = args.data();
        }
        attempts_.push_back(attempt);
    }

    const std::vector<std::string> &argv_;
    const bool searchPath_;
    std::vector<char *> args_;
    std::vector<std::string> candidates_;
    std::vector<std::vector<std::string>> rewritten_;
    std::vector<std::vector<char *>> rewrittenArgs_;
    std::vector<ExecAttempt> attempts_;
    std::vector<char *> scriptArgs_;
    std::string pathEntry_;
    char *pathOnly_[2] = {nullptr, nullptr};
    std::vector<char *> environment_;  // the options' own, when given
};

// What the child is to do, from the options and the descriptors made for
// it: false with errno. `kept` holds the descriptors it keeps open.
bool PlanChild(const RunOptions &options, ChildDescriptors &fds, ChildArguments &arguments,
               std::vector<int> &kept, ChildPlan &plan)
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
    arguments.Into(options, plan);
    plan.detach = options.Has(RunOptions::kDetach);
    plan.ownGroup = options.Has(RunOptions::kOwnProcessGroup);
    plan.newSession = options.Has(RunOptions::kNewSession);
    plan.null = fds.null.Get();
    plan.errWithOut = options.err == Err::kWithOutput;
    plan.report = fds.execReportChild.Get();
    kept = options.handOn;
    kept.push_back(plan.report);
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    plan.kept = kept.data();
    plan.keptCount = kept.size();
    plan.handedOn = options.handOn.data();
    plan.handedOnCount = options.handOn.size();
    plan.openMax = sysconf(_SC_OPEN_MAX);
    return true;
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
constexpr uint64_t kTermBeforeKillMicros = 500;

// Stops a program at its time limit, with its process group when it has
// one of its own.
void StopAtLimit(pid_t pid, bool ownGroup)
{
    if (ownGroup) {
        kill(-pid, SIGTERM);
    }
    kill(pid, SIGTERM);
    clockPause(kTermBeforeKillMicros);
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

// A word as a shell line gives it back: as it is when it holds only
// characters no shell reads as anything but themselves (so the log lines of
// plain commands stay as they always were), else in single quotes. The first
// word is quoted with a "=" too, which would make it an assignment.
std::string ShellWord(const std::string &word, bool first)
{
    bool plain = !word.empty();
    for (char c : word) {
        plain =
            plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      (c != '\0' && strchr("_-./:,+@%", c)) || (c == '=' && !first));
    }
    if (plain) {
        return word;
    }
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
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
    std::vector<int> kept;
    ChildStack stack;
    if (!stack.Mapped() || !PlanChild(options, fds, arguments, kept, plan)) {
        return state.Fail(errno);
    }
    stack.Into(plan);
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
    for (size_t i = 0; i < argv.size(); ++i) {
        text += (i == 0 ? "" : " ") + ShellWord(argv[i], i == 0);
    }
    return text + suffix;
}

}  // namespace kest::core
