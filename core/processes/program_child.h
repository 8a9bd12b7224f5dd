#ifndef KEST_CORE_PROGRAM_CHILD_H
#define KEST_CORE_PROGRAM_CHILD_H

// The runner's child from its start to the exec. It shares the caller's
// memory until then, and the caller may be anywhere (inside the allocator,
// holding a lock), so the child makes only async-signal-safe system calls on
// what the caller prepared: every descriptor, path, argument vector and
// environment is made before it starts.

#include <cstddef>
#include <signal.h>
#include <sys/types.h>

namespace kest::core {

// One exec the child tries: the file and the vector it is run with, and the
// file as asked (for a script without "#!", which the shell then reads).
struct ExecAttempt {
    const char *file = nullptr;
    char *const *args = nullptr;
    const char *asked = nullptr;
};

struct ChildPlan {
    // Tried in order: several for a search on PATH, which goes on past a
    // candidate that is not there as execvp() does; one otherwise.
    const ExecAttempt *attempts = nullptr;
    size_t attemptCount = 0;
    bool searchPath = false;
    // With searchPath: "/bin/sh", a slot the child fills with the file, and
    // the arguments after argv[0], for a file the kernel cannot run.
    char **scriptArgs = nullptr;
    char *const *environment = nullptr;
    bool detach = false;  // a session of its own, as init's orphan
    bool ownGroup = false;
    bool newSession = false;  // a session of its own, in "/"
    // Each above the standard descriptors; -1 where the child leaves it.
    int null = -1;  // /dev/null for all three, before in, out and err
    int in = -1;
    int out = -1;
    int err = -1;
    bool errWithOut = false;
    // The descriptors above the standard ones that stay open, ascending: the
    // exec report (closed by the exec itself) and those handed on.
    const int *kept = nullptr;
    size_t keptCount = 0;
    const int *handedOn = nullptr;  // made inheritable
    size_t handedOnCount = 0;
    // The descriptor numbers a last fallback closes up to, when neither
    // close_range nor /proc tells which are open.
    long openMax = 0;
    int report = -1;  // gets errno when the program cannot be run
    sigset_t mask;    // the caller's, which the program starts with
    void *stack = nullptr;
    size_t stackBytes = 0;
};

// A stack for the child, mapped while it lives.
class ChildStack {
public:
    ChildStack();
    ~ChildStack();
    ChildStack(const ChildStack &) = delete;
    ChildStack &operator=(const ChildStack &) = delete;

    // False with errno when it could not be mapped.
    bool Mapped() const { return base_ != nullptr; }
    void Into(ChildPlan &plan) const;

private:
    void *base_ = nullptr;
};

// Starts the child as a vfork does: the caller waits until it has exec'd
// or ended. Its pid, or -1 with errno.
pid_t SpawnChild(ChildPlan &plan);

// The detached start: a middle child starts the program and ends at once,
// so the program is init's to reap. The middle child's pid, or -1 with
// errno; a failed start is reported as a failed exec is.
pid_t SpawnDetached(ChildPlan &plan);

}  // namespace kest::core

#endif
