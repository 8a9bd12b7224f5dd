#ifndef KEST_CORE_PROC_CHILD_H
#define KEST_CORE_PROC_CHILD_H

// What the process helpers share: preparing a forked child, collecting its
// status, and keeping SIGCHLD from reaping children behind our back.

#include <signal.h>
#include <string>
#include <sys/types.h>

namespace kest::core {

struct RunEnding;

// In a child right after fork: standard input, output and error on
// /dev/null and the lock table's files closed, so the child neither writes
// to the caller's terminal nor believes it holds the caller's locks. With
// detach it also starts a new session in "/".
void PrepareChild(bool detach);

// The double fork that detaches work: 0 in a grandchild that is nobody's
// child (its parent ends at once, so it leaves no zombie), 1 in the caller
// once that parent ended, -1 with errno when fork failed. The grandchild
// prepares itself and must end with _exit, never return into the caller's
// code.
int DetachedFork();

// waitpid for one child, repeated after EINTR. 0 with the status, or -1
// with errno.
int WaitChild(pid_t pid, int *status);

// While it lives, SIGCHLD neither is ignored nor carries SA_NOCLDWAIT: with
// either, the kernel reaps our children and their status is lost.
class ChildStatusGuard {
public:
    ChildStatusGuard();
    ~ChildStatusGuard();
    ChildStatusGuard(const ChildStatusGuard &) = delete;
    ChildStatusGuard &operator=(const ChildStatusGuard &) = delete;

private:
    struct sigaction saved_;
    bool changed_ = false;
};

// Runs the program detached (PrepareChild(true)) with argv and only PATH in
// its environment, standard input on inputFd when it is not -1, and waits:
// the exit status (255 when it cannot be started), or -1 with
// QLIB_ERR_OPERATION_FAILED when it was killed or could not be forked.
int ExecAndWait(const char *prog, char *const argv[], int inputFd);

// What the process calls that set an error return for a run: its Result()
// (255 when the program could not be started, its exit status), or -1 with
// QLIB_ERR_OPERATION_FAILED when it was killed or could not be run.
int ProcResult(const RunEnding &ending);

// A character as literal shell text, valid outside quotes only: a backslash
// before it, or single quotes around a newline, which a backslash would
// swallow as a line continuation.
std::string ShellEscapeChar(char c);
// Every character of the text so.
std::string ShellEscape(const char *text);

}  // namespace kest::core

#endif
