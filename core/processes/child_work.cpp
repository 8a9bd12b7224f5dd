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
    int forked = DetachedFork();
    if (forked == 0) {
        PrepareChild(true);
        work();
        _exit(0);
    }
    return forked > 0;
}

}  // namespace kest::core
