/*
 * Holds process helpers that other launchers use: running a program and waiting, forking detached
 * work, and escaping text for a shell. ExecAndWait hands the work to Run and lets ProcResult set
 * the error code for a negative result. DetachedFork forks twice under a ChildStatusGuard, which
 * keeps waitpid usable while the middle process is collected. PrepareChild is left to the caller,
 * in the new process.
 */
#include "proc_child.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "program_run.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "qlib_log.h"

namespace kest::core {

void PrepareChild(bool detach)
{
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // A descriptor from 0 to 2 took the place of a closed standard one and must stay open.
        if (null > STDERR_FILENO) {
            close(null);
        }
    }
    QLIBIFileLockCloseAll();
    if (detach) {
        setsid();
        // "/" is always there; should it fail, the child merely stays put.
        int ignored = chdir("/");
        (void)ignored;
    }
}

int ExecAndWait(const char *prog, char *const argv[], int inputFd)
{
    RunOptions options;
    options.program = prog != nullptr ? prog : "";
    options.inputFd = inputFd;
    options.flags = RunOptions::kPathOnlyEnvironment | RunOptions::kNewSession;
    return ProcResult(Run(ArgvOf(argv), options));
}

int ProcResult(const RunEnding &ending)
{
    int result = ending.Result();
    if (result < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
    }
    return result;
}

// Returns -1 when the first fork fails, 1 in the caller and 0 in the grandchild.
int DetachedFork()
{
    ChildStatusGuard guard;
    pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child > 0) {
        // Only our own child: waiting for any would steal a sibling's status.
        int status;
        WaitChild(child, &status);
        return 1;
    }
    pid_t grandchild = fork();
    if (grandchild < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to fork(). errno=[%d/%m]", errno);
        _exit(255);
    }
    // The middle process ends at once, so the grandchild is adopted by init or a subreaper and the
    // caller never has to reap it.
    if (grandchild > 0) {
        _exit(0);
    }
    return 0;
}

int WaitChild(pid_t pid, int *status)
{
    while (waitpid(pid, status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return 0;
}

ChildStatusGuard::ChildStatusGuard()
{
    if (sigaction(SIGCHLD, nullptr, &saved_) != 0) {
        return;
    }
    // sa_handler may share its storage with sa_sigaction, so it counts only without SA_SIGINFO.
    bool ignored = !(saved_.sa_flags & SA_SIGINFO) && saved_.sa_handler == SIG_IGN;
    if (!ignored && !(saved_.sa_flags & SA_NOCLDWAIT)) {
        return;
    }
    struct sigaction collect = saved_;
    collect.sa_flags &= ~SA_NOCLDWAIT;
    if (ignored) {
        collect.sa_handler = SIG_DFL;
    }
    changed_ = sigaction(SIGCHLD, &collect, nullptr) == 0;
}

ChildStatusGuard::~ChildStatusGuard()
{
    if (changed_) {
        sigaction(SIGCHLD, &saved_, nullptr);
    }
}

std::string ShellEscapeChar(char c)
{
    return c == '\n' ? std::string("'\n'") : std::string{'\\', c};
}

std::string ShellEscape(const char *text)
{
    std::string out;
    for (const char *c = text; *c != '\0'; ++c) {
        out += ShellEscapeChar(*c);
    }
    return out;
}

}  // namespace kest::core
