// A task run whose shell cannot be started: both backends that run a shell
// line tell it apart from a command that ran and failed.

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "kestsched.h"
#include "scheduler/sandboxed/sched_fixture.h"

namespace {

constexpr const char *kShell = "/usr/bin/sh";
constexpr const char *kShellAway = "/usr/bin/sh.away";

class TaskRunWithoutShell : public kest::test::SchedulerTest {
protected:
    void SetUp() override
    {
        SchedulerTest::SetUp();
        ASSERT_EQ(rename(kShell, kShellAway), 0);
    }
    void TearDown() override { EXPECT_EQ(rename(kShellAway, kShell), 0); }
};

TEST_F(TaskRunWithoutShell, IsReportedAsNoShellByEitherBackend)
{
    ASSERT_EQ(sched_backend_init(), 0);
    const KEST_SCHED_BACKEND *backends = sched_backend_registry()->backends;
    for (int b : {0, 1}) {
        SCOPED_TRACE(backends[b].szName);
        kest::test::Task task = kest::test::NewTask();
        snprintf(task->szCmd, sizeof task->szCmd, "%s", "true");
        KESTSchedTaskSetAppArgs(task.get(), "poweroff");
        int status = -1;
        char comment[16] = "stale";
        ASSERT_EQ(backends[b].run(task.get(), &status, comment, sizeof comment), 0);
        EXPECT_EQ(status, KEST_SCHED_RUN_NO_SHELL);
        EXPECT_STREQ(comment, "");
    }
}

}  // namespace
