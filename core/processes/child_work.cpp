#include "child_work.h"

#include <unistd.h>

#include "proc_child.h"
#include "qlib_lock.h"

namespace kest::core {

pid_t ForkWork(const std::function<bool()> &work)
{
    pid_t pid = fork();
    if (pid == 0) {
        // The parent's locks stay its own: the work takes what it needs.
        QLIBIFileLockCloseAll();
        _exit(work() ? 0 : 1);
    }
    return pid;
}

bool DetachWork(const std::function<void()> &work)
{
    ChildStatusGuard guard;
    pid_t child = fork();
    if (child == 0) {
        // The middle process ends at once, so the work is nobody's child
        // and leaves no zombie behind.
        if (fork() == 0) {
            PrepareChild(true);
            work();
            _exit(0);
        }
        _exit(0);
    }
    if (child < 0) {
        return false;
    }
    int status = 0;
    return WaitChild(child, &status) == 0;
}

}  // namespace kest::core
