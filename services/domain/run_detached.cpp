#include "run_detached.h"

#include <unistd.h>

#include "proc_child.h"

namespace kest::services::domain {

bool RunDetached(const std::function<void()> &work)
{
    kest::core::ChildStatusGuard guard;
    pid_t child = fork();
    if (child == 0) {
        // The middle process ends at once, so the work is nobody's child
        // and leaves no zombie behind.
        if (fork() == 0) {
            kest::core::PrepareChild(true);
            work();
            _exit(0);
        }
        _exit(0);
    }
    if (child < 0) {
        return false;
    }
    int status = 0;
    return kest::core::WaitChild(child, &status) == 0;
}

}  // namespace kest::services::domain
