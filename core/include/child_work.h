#ifndef KEST_CORE_CHILD_WORK_H
#define KEST_CORE_CHILD_WORK_H

// Work of the caller's own done in a child process: forked, so it runs on a
// copy of the caller's memory and can do whatever the caller could, while the
// caller goes on (or waits). The one place outside the program runner that
// forks; programs are run with program_run.h.

#include <functional>
#include <sys/types.h>

namespace kest::core {

// Forks a child that does the work and ends with its answer as its exit
// status (0 for true, 1 for false). The child keeps the caller's
// descriptors, but not its locks of the lock table: it starts holding none,
// and takes them as any other process does. Its pid, for the caller to wait for (WaitChild); -1
// with errno when it could not be forked.
pid_t ForkWork(const std::function<bool()> &work);

// Does the work in a grandchild that nobody waits for and that leaves no
// zombie: detached into a session of its own in "/", its standard input,
// output and error on /dev/null and the lock table's files closed
// (PrepareChild(true)). False when it could not be started.
bool DetachWork(const std::function<void()> &work);

}  // namespace kest::core

#endif
