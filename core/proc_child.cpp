/*
 * Runs a program in a forked child with one descriptor as its input or output, and holds the
 * helpers for that. ExecvWithFile puts a ChildStatusGuard in place before the fork, so that
 * WaitChild can collect the exit status; the child calls PrepareChild before it wires up the
 * descriptor and executes. The shell escaping stands apart from this path.
 */
#include "proc_child.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qlib_lock.h"

namespace qlib {

void PrepareChild(bool detach)
{
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // With a standard descriptor closed, open may return 0, 1 or 2, which must then stay open.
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

int ExecvWithFile(const char *prog, char *const argv[], int fd, bool input)
{
    ChildStatusGuard guard;
    pid_t pid = fork();
    if (pid == 0) {
        // Kept above the standard descriptors, which are set up afresh.
        int file = fcntl(fd, F_DUPFD, STDERR_FILENO + 1);
        PrepareChild(false);
        bool ready = file >= 0 && (input ? dup2(file, STDIN_FILENO) >= 0
                                         : dup2(file, STDOUT_FILENO) >= 0 &&
                                               dup2(file, STDERR_FILENO) >= 0);
        // 255 stands for failed setup or a failed execv, but a program may also exit with 255
        // itself.
        if (!ready) {
            _exit(255);
        }
        close(file);
        execv(prog, argv);
        _exit(255);
    }
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    // A child killed by a signal has no exit status and gives -1.
    if (WaitChild(pid, &status) != 0 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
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
    bool ignored = !(saved_.sa_flags & SA_SIGINFO) && saved_.sa_handler == SIG_IGN;
    // Either setting makes the kernel discard the status of ended children, and waitpid would fail
    // with ECHILD.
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
    // A shell drops a backslash together with the newline after it, so a newline is quoted
    // instead.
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

}  // namespace qlib
