#ifndef KEST_TESTS_STEP_CUT_H
#define KEST_TESTS_STEP_CUT_H

// A step (a migration step, an archive) cut short as a power cut would cut it.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kest::test {

// The step in a child that dies at its first write that would take a file
// past `limit` bytes: every write before it landed, none after. The child's
// wait status (0 when it could not be started).
inline int RunStepCutAt(int (*step)(void), rlim_t limit)
{
    pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child < 0) {
        return 0;
    }
    if (child == 0) {
        const struct rlimit noCore = {0, 0};
        const struct rlimit size = {limit, limit};
        setrlimit(RLIMIT_CORE, &noCore);
        setrlimit(RLIMIT_FSIZE, &size);
        step();
        _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return status;
}

}  // namespace kest::test

#endif
