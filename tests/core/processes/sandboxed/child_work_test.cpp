// The caller's own work done in a child: waited for with its answer, or
// detached and left alone.

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "child_work.h"
#include "proc_child.h"
#include "support/appliance/appliance.h"

using kest::test::ReadFile;
using kest::test::WriteFile;

TEST(ChildWork, AForkedChildAnswersWithItsExitStatusAndKeepsTheCallersDescriptors)
{
    for (bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "true" : "false");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // Captured by reference: a child that shared the caller's memory would change this copy
        // too.
        int touched = 0;
        pid_t pid = kest::core::ForkWork([&] {
            touched = 1;
            return write(ends[1], "x", 1) == 1 && answer;
        });
        ASSERT_GT(pid, 0);
        // With the caller's write end closed, the read below ends with 0 instead of blocking if
        // the child wrote nothing.
        close(ends[1]);
        int status = 0;
        ASSERT_EQ(kest::core::WaitChild(pid, &status), 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), answer ? 0 : 1);
        char got = 0;
        // The byte outlives the child in the pipe's buffer, so it can be read after the wait.
        EXPECT_EQ(read(ends[0], &got, 1), 1);
        close(ends[0]);
        EXPECT_EQ(touched, 0) << "the child's memory is its own";
    }
}

TEST(ChildWork, DetachedWorkRunsAloneInASessionOfItsOwnAndLeavesNoChild)
{
    // A file left from an earlier run would end the polling loop at once with an old answer.
    unlink("/tmp/detached.work");
    pid_t caller = getpid();
    ASSERT_TRUE(kest::core::DetachWork([caller] {
        char where[256] = "";
        bool root = getcwd(where, sizeof where) != nullptr && std::string(where) == "/";
        bool nulls = true;
        for (int fd = 0; fd <= 2; ++fd) {
            char path[64];
            char target[64] = "";
            snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
            // readlink adds no terminator; the zeroed array and the byte held back from it supply
            // one.
            nulls = nulls && readlink(path, target, sizeof target - 1) > 0 &&
                    std::string(target) == "/dev/null";
        }
        // Written under another name first: the test must never read a part.
        WriteFile("/tmp/detached.part", std::to_string(getsid(0) == getpid()) + " " +
                                            std::to_string(getppid() != caller) + " " +
                                            std::to_string(root) + " " + std::to_string(nulls));
        rename("/tmp/detached.part", "/tmp/detached.work");
    }));
    // With WNOHANG a child still running would give 0 and an ended one its pid; -1 with ECHILD
    // means there is no child at all.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child is left to reap";
    EXPECT_EQ(errno, ECHILD);
    // 1000 rounds of 10 ms give the detached work about ten seconds to publish its answer.
    for (int i = 0; i < 1000 && access("/tmp/detached.work", F_OK) != 0; ++i) {
        usleep(10000);
    }
    EXPECT_EQ(ReadFile("/tmp/detached.work"), "1 1 1 1")
        << "session leader, not our child, in /, standard descriptors on /dev/null";
}
