// The runner's child: signal handlers back to their defaults, its session,
// its standard descriptors, every other descriptor of the caller's closed
// but those handed on, then the exec; all of it system calls on what the
// caller prepared.

#include "program_child.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "errno_keeper.h"

namespace kest::core {

namespace {

// Enough for the system calls and the C library's exec; the detached start
// halves it between the middle child and the program's.
constexpr size_t kChildStackBytes = 256 * 1024;

// Every function below runs in the child and is left uninstrumented, as the
// sanitizers' bookkeeping would be the caller's.

__attribute__((no_sanitize("address"))) bool CloseRangeCall(unsigned low, unsigned high)
{
#ifdef SYS_close_range
    return syscall(SYS_close_range, low, high, 0) == 0;
#else
    (void)low;
    (void)high;
    return false;
#endif
}

__attribute__((no_sanitize("address"))) bool Kept(const ChildPlan &plan, long fd)
{
    for (size_t i = 0; i < plan.keptCount; ++i) {
        if (plan.kept[i] == fd) {
            return true;
        }
    }
    return false;
}

// The kernel's directory record (linux_dirent64), which no C library
// header declares.
struct DirectoryRecord {
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// A kernel without close_range: the descriptors /proc lists, read into a
// buffer on the stack. False when /proc could not tell them all.
__attribute__((no_sanitize("address"))) bool CloseListed(const ChildPlan &plan)
{
    int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return false;
    }
    alignas(DirectoryRecord) char buffer[1024];
    bool ended = false;
    for (;;) {
        long got = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (got <= 0) {
            ended = got == 0;
            break;
        }
        for (long at = 0; at < got;) {
            unsigned short length;
            memcpy(&length, buffer + at + offsetof(DirectoryRecord, length), sizeof length);
            const char *name = buffer + at + offsetof(DirectoryRecord, name);
            long fd = *name != '\0' ? 0 : -1;
            for (; fd >= 0 && *name != '\0'; ++name) {
                fd = *name >= '0' && *name <= '9' ? fd * 10 + (*name - '0') : -1;
            }
            if (fd > STDERR_FILENO && fd != dir && !Kept(plan, fd)) {
                close(static_cast<int>(fd));
            }
            at += length;
        }
    }
    close(dir);
    return ended;
}

// Neither: every number up to the limit the caller read.
__attribute__((no_sanitize("address"))) void CloseCounting(const ChildPlan &plan)
{
    for (long fd = STDERR_FILENO + 1; fd < plan.openMax; ++fd) {
        if (!Kept(plan, fd)) {
            close(static_cast<int>(fd));
        }
    }
}

// Whatever the caller had open, with or without close-on-exec, goes: only
// the standard descriptors and those kept reach the program.
__attribute__((no_sanitize("address"))) void CloseInherited(const ChildPlan &plan)
{
    bool closed = true;
    unsigned low = STDERR_FILENO + 1;
    for (size_t i = 0; closed && i < plan.keptCount; ++i) {
        unsigned fd = static_cast<unsigned>(plan.kept[i]);
        if (fd > low) {
            closed = CloseRangeCall(low, fd - 1);
        }
        low = fd + 1;
    }
    closed = closed && CloseRangeCall(low, ~0U);
    if (!closed && !CloseListed(plan)) {
        CloseCounting(plan);
    }
    for (size_t i = 0; i < plan.handedOnCount; ++i) {
        fcntl(plan.handedOn[i], F_SETFD, 0);
    }
}

// A handler of the caller's would run on the caller's memory: none runs
// here, nor in the program, which starts as after a fork and an exec.
__attribute__((no_sanitize("address"))) void DefaultHandlers()
{
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action;
        if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler != SIG_IGN &&
            action.sa_handler != SIG_DFL) {
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            sigaction(sig, &action, nullptr);
        }
    }
}

__attribute__((no_sanitize("address"))) bool SetUpStandard(const ChildPlan &plan)
{
    if (plan.null >= 0 &&
        (dup2(plan.null, STDIN_FILENO) < 0 || dup2(plan.null, STDOUT_FILENO) < 0 ||
         dup2(plan.null, STDERR_FILENO) < 0)) {
        return false;
    }
    return (plan.in < 0 || dup2(plan.in, STDIN_FILENO) >= 0) &&
           (plan.out < 0 || dup2(plan.out, STDOUT_FILENO) >= 0) &&
           (plan.err < 0 || dup2(plan.err, STDERR_FILENO) >= 0) &&
           (!plan.errWithOut || dup2(STDOUT_FILENO, STDERR_FILENO) >= 0);
}

// The attempts in turn, as execv() or, searching, as execvp() makes them.
// Returns only with the errno of the failure.
__attribute__((no_sanitize("address"))) int ExecAll(const ChildPlan &plan)
{
    bool denied = false;
    int error = ENOENT;
    for (size_t i = 0; i < plan.attemptCount; ++i) {
        const ExecAttempt &attempt = plan.attempts[i];
        execve(attempt.file, attempt.args, plan.environment);
        error = errno;
        if (error == ENOEXEC && plan.scriptArgs != nullptr) {
            plan.scriptArgs[1] = const_cast<char *>(attempt.asked);
            execve(plan.scriptArgs[0], plan.scriptArgs, plan.environment);
            error = errno;
        }
        if (!plan.searchPath) {
            return error;
        }
        switch (error) {
        case EACCES:
            denied = true;
            break;
        case ENOENT:
        case ESTALE:
        case ENOTDIR:
        case ENODEV:
        case ETIMEDOUT:
            break;
        default:
            return error;
        }
    }
    return denied ? EACCES : error;
}

__attribute__((no_sanitize("address"))) int ChildMain(void *argument)
{
    const ChildPlan &plan = *static_cast<const ChildPlan *>(argument);
    DefaultHandlers();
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
    int error = SetUpStandard(plan) ? 0 : errno;
    if (error == 0) {
        CloseInherited(plan);
        sigprocmask(SIG_SETMASK, &plan.mask, nullptr);
        error = ExecAll(plan);
    }
    ssize_t ignored = write(plan.report, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// The middle child of a detached start, on the upper half of the stack: it
// starts the program on the lower half and ends, leaving it to init.
__attribute__((no_sanitize("address"))) int MiddleMain(void *argument)
{
    ChildPlan &plan = *static_cast<ChildPlan *>(argument);
    int error = clone(ChildMain, static_cast<char *>(plan.stack) + plan.stackBytes / 2,
                      CLONE_VM | CLONE_VFORK | SIGCHLD, &plan) < 0
                    ? errno
                    : 0;
    if (error != 0) {
        ssize_t ignored = write(plan.report, &error, sizeof error);
        (void)ignored;
    }
    _exit(error != 0 ? 127 : 0);
}

// Clones `main` as a vfork does, without copying the caller's memory: for a
// large process, copying its page tables and then every page it writes
// costs more than the short programs it runs.
pid_t Clone(int (*main)(void *), ChildPlan &plan)
{
    // Nothing of the caller's runs in the child before it has set its
    // handlers back; the program gets the caller's mask.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &plan.mask);
    // The stack grows down on both targets.
    pid_t pid = clone(main, static_cast<char *>(plan.stack) + plan.stackBytes,
                      CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    base::ErrnoKeeper keep;
    pthread_sigmask(SIG_SETMASK, &plan.mask, nullptr);
    return pid;
}

}  // namespace

ChildStack::ChildStack()
{
    void *stack = mmap(nullptr, kChildStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    base_ = stack != MAP_FAILED ? stack : nullptr;
}

ChildStack::~ChildStack()
{
    if (base_ != nullptr) {
        base::ErrnoKeeper keep;
        munmap(base_, kChildStackBytes);
    }
}

void ChildStack::Into(ChildPlan &plan) const
{
    plan.stack = base_;
    plan.stackBytes = kChildStackBytes;
}

pid_t SpawnChild(ChildPlan &plan)
{
    return Clone(ChildMain, plan);
}

pid_t SpawnDetached(ChildPlan &plan)
{
    return Clone(MiddleMain, plan);
}

}  // namespace kest::core
