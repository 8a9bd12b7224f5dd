// The scheduler's names in /tmp: whatever another user lays at them, before
// or while root saves a task and writes the crontab, is never taken for
// root's, never followed and never waited on.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <glob.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "backends/backend_kestschedule.h"
#include "kest_schedule.h"
#include "scheduler/sandboxed/sched_fixture.h"
#include "shared_names.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/harness/syslog_capture.h"

namespace {

using kest::test::Plant;
using kest::test::Plants;
using kest::test::ReadFile;
using kest::test::Texts;

constexpr const char *kWorkingCopy = KEST_SCHED_TASKS_WORKING;
constexpr const char *kPersistentCopy = KEST_SCHED_TASKS_PERSISTENT;

bool HoldsPlantedText(const std::string &path)
{
    return kest::test::Exists(path) &&
           ReadFile(path).find(kest::test::kPlantedText) != std::string::npos;
}

class ScheduleSharedNames : public kest::test::SchedulerTest {
protected:
    void SetUp() override
    {
        SchedulerTest::SetUp();
        kest::test::LayRootCanary();
    }

public:
    // One save of a new task over whatever stands at the working copy's name,
    // with or without a persistent copy to make it again from.
    static void WorkingCopy(const Plant &plant, bool persistent)
    {
        kest::test::ClearName(kWorkingCopy);
        unlink(kPersistentCopy);
        if (persistent) {
            kest::test::Task stored = kest::test::NewTask();
            strcpy(stored->szName, "stored");
            kest::test::AddSection(kPersistentCopy, 1, stored.get());
        }
        plant.lay(kWorkingCopy);
        {
            kest::test::HangGuard guard(plant.what);
            EXPECT_GT(Saved({"new", "echo new"}), 0);
        }
        // Root's own working copy is the tasks; anything else is none, made
        // again from the persistent copy when there is one.
        Texts sections = plant.rootsOwn || !persistent ? Texts{"1"} : Texts{"1", "2"};
        for (const char *file : {kWorkingCopy, kPersistentCopy}) {
            SCOPED_TRACE(file);
            EXPECT_EQ(kest::test::Sections(file), sections);
            EXPECT_FALSE(HoldsPlantedText(file));
        }
        EXPECT_TRUE(kest::test::RootsOwnFileAt(kWorkingCopy));
        EXPECT_FALSE(HoldsPlantedText(KEST_SCHEDULE_CRONTAB));
        EXPECT_EQ(kest::test::RootLeftovers(kWorkingCopy), std::vector<std::string>{});
    }

    // The scratch copy's name was once fixed: whatever is laid there in
    // advance is neither used nor touched.
    static void Scratch(const Plant &plant)
    {
        const std::string old = std::string(KEST_SCHED_TASKS_SCRATCH) + std::to_string(getpid());
        kest::test::ClearName(kWorkingCopy);
        unlink(kPersistentCopy);
        plant.lay(old);
        const kest::test::NameState laid(old);
        {
            kest::test::HangGuard guard(plant.what);
            EXPECT_EQ(Saved({"new", "echo new"}), 1);
        }
        EXPECT_TRUE(laid.SameAt(old));
        EXPECT_EQ(kest::test::Sections(kPersistentCopy), Texts{"1"});
        EXPECT_FALSE(HoldsPlantedText(kPersistentCopy));
        std::vector<std::string> left = kest::test::RootLeftovers(kWorkingCopy);
        left.erase(std::remove(left.begin(), left.end(), old), left.end());
        EXPECT_EQ(left, std::vector<std::string>{});
        kest::test::ClearName(old);
    }

    // crond starts the task runner as root: at every crontab sync anything
    // there but root's own regular file that nobody else may write, or
    // root's own link to such a file in root's folders (the canary in /etc),
    // is put aside.
    static void Runner(const Plant &plant)
    {
        const std::string runner = KEST_SCHED_TASK_RUNNER;
        kest::test::ClearName(runner);
        plant.lay(runner);
        const kest::test::NameState laid(runner);
        struct stat st = {};
        const bool rootsLink =
            lstat(runner.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid == 0;
        {
            kest::test::HangGuard guard(plant.what);
            EXPECT_EQ(kestschedule_sync(), 0);
        }
        glob_t aside = {};
        int found = glob((runner + ".untrusted.??????").c_str(), 0, nullptr, &aside);
        if (plant.readable || rootsLink || !laid.Laid()) {
            EXPECT_TRUE(laid.SameAt(runner)) << "root's own runner stays";
            EXPECT_EQ(found, GLOB_NOMATCH);
        } else {
            EXPECT_FALSE(kest::test::Exists(runner)) << "put aside";
            ASSERT_EQ(found, 0);
            EXPECT_EQ(aside.gl_pathc, 1u);
        }
        globfree(&aside);
    }
};

struct ScheduleDriver {
    const char *row;
    void (*sweep)(const Plant &plant);
};

// The scheduler's rows of the table, each with what drives it.
const ScheduleDriver kScheduleDrivers[] = {
    {KEST_SCHED_TASKS_WORKING,
     [](const Plant &plant) {
         for (bool persistent : {true, false}) {
             SCOPED_TRACE(persistent ? "with a persistent copy" : "without a persistent copy");
             ScheduleSharedNames::WorkingCopy(plant, persistent);
         }
     }},
    {KEST_SCHED_TASKS_SCRATCH, [](const Plant &plant) { ScheduleSharedNames::Scratch(plant); }},
    {KEST_SCHED_TASK_RUNNER, [](const Plant &plant) { ScheduleSharedNames::Runner(plant); }},
};

TEST(ScheduleSharedNamesTable, EveryNameOfTheSchedulerHasADriver)
{
    EXPECT_EQ(
        kest::test::RowsWithoutDriver(kest::core::SharedNames(), "scheduler", kScheduleDrivers),
        std::vector<std::string>{});
}

TEST_F(ScheduleSharedNames, WhateverIsLaidAtANameIsNeverRootsTasks)
{
    kest::test::SweepDrivers(
        kScheduleDrivers, [](const ScheduleDriver &) { return true; },
        [this] { crond_.TakeSignals(); });
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "shared_install.cpp:%d [/tmp/scheduled_tasks] is not root's own file (owner "
        "1025, mode 0666): put aside as [/tmp/scheduled_tasks.%s]"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "file_trust.cpp:%d [/tmp/kestschedtask] is not root's own file (owner 1025, mode "
        "0644): put aside as [/tmp/kestschedtask.untrusted.%s]"));
}

// The boot may lay the runner as a link: root's own link is kept when every
// name it leads through is one only root can change and it ends at root's
// own program that nobody else may write; anything else is put aside.
TEST_F(ScheduleSharedNames, TheRunnerLaidAsALinkIsKeptOnlyWhenItLeadsToRootsOwnProgram)
{
    const std::string runner = KEST_SCHED_TASK_RUNNER;
    const std::string program = "/usr/kest/bin/kestschedtask";
    auto folder = [](const std::string &path, mode_t mode, uid_t owner = 0) {
        ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path;
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
    };
    auto link = [](const std::string &target, const std::string &at, uid_t owner = 0) {
        ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
        ASSERT_EQ(lchown(at.c_str(), owner, owner), 0);
    };
    auto file = [](const std::string &path, mode_t mode, uid_t owner = 0) {
        kest::test::WriteFile(path, "#!/bin/sh\n", mode);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
    };
    // The runner, then `more` links of root's in /usr/kest, then the program.
    auto chain = [&](int more) {
        for (int n = 1; n <= more; ++n) {
            link(n == more ? program : "l" + std::to_string(n + 1),
                 "/usr/kest/l" + std::to_string(n));
        }
        link("/usr/kest/l1", runner);
    };
    const struct {
        const char *what;
        std::function<void()> lay;
        bool kept;
    } cases[] = {
        {"to root's program", [&] { link(program, runner); }, true},
        {"through as many links as the kernel follows", [&] { chain(39); }, true},
        {"through one link more than the kernel follows", [&] { chain(40); }, false},
        {"through a link of root's", [&] { link("/usr/kest/sbin/kestschedtask", runner); }, true},
        {"with a relative link and .. on the way",
         [&] { link("/usr/kest/lib/../sbin/../bin/kestschedtask", runner); }, true},
        {"to a program its group may write",
         [&] {
             link("/usr/kest/bin/grouped", runner);
             file("/usr/kest/bin/grouped", 0775);
         },
         false},
        {"to another user's program",
         [&] {
             link("/usr/kest/bin/users", runner);
             file("/usr/kest/bin/users", 0755, kest::test::kPlantingUser);
         },
         false},
        {"to a program in a folder others may write",
         [&] {
             folder("/usr/kest/open", 0777);
             file("/usr/kest/open/kestschedtask", 0755);
             link("/usr/kest/open/kestschedtask", runner);
         },
         false},
        {"to a program below a folder others may write",
         [&] {
             folder("/usr/kest/open", 0777);
             folder("/usr/kest/open/deep", 0755);
             file("/usr/kest/open/deep/kestschedtask", 0755);
             link("/usr/kest/open/deep/kestschedtask", runner);
         },
         false},
        {"to a program in another user's folder",
         [&] {
             folder("/usr/kest/mine", 0755, kest::test::kPlantingUser);
             file("/usr/kest/mine/kestschedtask", 0755);
             link("/usr/kest/mine/kestschedtask", runner);
         },
         false},
        {"through another user's link",
         [&] {
             link("/usr/kest/bin/kestschedtask", "/usr/kest/theirs", kest::test::kPlantingUser);
             link("/usr/kest/theirs", runner);
         },
         false},
        {"of another user's to root's program",
         [&] { link(program, runner, kest::test::kPlantingUser); }, false},
        {"relative, so in /tmp, which others may write",
         [&] {
             file(runner + ".real", 0755);
             link("kestschedtask.real", runner);
         },
         false},
        {"to root's folder in /tmp",
         [&] {
             folder("/tmp/.kest-runner", 0755);
             file("/tmp/.kest-runner/kestschedtask", 0755);
             link("/tmp/.kest-runner/kestschedtask", runner);
         },
         false},
        {"to a folder", [&] { link("/usr/kest/bin", runner); }, false},
        {"to nothing", [&] { link("/usr/kest/bin/none", runner); }, false},
        {"in a loop",
         [&] {
             link("/usr/kest/loop", "/usr/kest/loop");
             link("/usr/kest/loop", runner);
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kest::test::ClearName(runner);
        kest::test::ClearName("/tmp/.kest-runner");
        std::filesystem::remove_all("/usr/kest");
        folder("/usr/kest", 0755);
        for (const char *sub : {"/usr/kest/bin", "/usr/kest/lib"}) {
            folder(sub, 0755);
        }
        link("bin", "/usr/kest/sbin");
        file(program, 0755);
        c.lay();
        const kest::test::NameState laid(runner);
        EXPECT_EQ(kestschedule_sync(), 0);
        EXPECT_EQ(laid.SameAt(runner), c.kept);
        glob_t aside = {};
        EXPECT_EQ(glob((runner + ".untrusted.??????").c_str(), 0, nullptr, &aside),
                  c.kept ? GLOB_NOMATCH : 0);
        globfree(&aside);
        crond_.TakeSignals();
    }
}

// A user's process that keeps laying its own file (and links, FIFOs and
// folders) at the working copy's name while root saves tasks, each save
// starting with no task file at all: its content never becomes root's.
TEST_F(ScheduleSharedNames, AUserRacingTheWorkingCopyGetsNothingIntoRootsTasks)
{
    kest::test::NameSpinner spinner(kWorkingCopy);
    ASSERT_TRUE(spinner.Started());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    int saves = 0;
    int saved = 0;
    for (; saves < 150 && std::chrono::steady_clock::now() < end; ++saves) {
        unlink(kPersistentCopy);
        struct stat st;
        if (lstat(kWorkingCopy, &st) == 0 && st.st_uid == 0) {
            unlink(kWorkingCopy);  // root's, from the round before
        }
        int32_t id = -1;
        {
            kest::test::HangGuard guard("a save raced at the working copy");
            id = Saved({"mine", "echo mine"});
        }
        ASSERT_FALSE(HoldsPlantedText(kPersistentCopy)) << "save " << saves;
        ASSERT_FALSE(lstat(kWorkingCopy, &st) == 0 && st.st_uid == 0 &&
                     HoldsPlantedText(kWorkingCopy))
            << "save " << saves;
        ASSERT_FALSE(HoldsPlantedText(KEST_SCHEDULE_CRONTAB)) << "save " << saves;
        // A save fails only when the name could not be taken (logged).
        saved += id == 1;
        ASSERT_TRUE(id == 1 || kest::test::SyslogLike(LOG_ERR,
                                                      "%s cannot take the place of what stands at "
                                                      "[/tmp/scheduled_tasks], errno=%s"))
            << "save " << saves;
        crond_.TakeSignals();
    }
    EXPECT_GT(saved, 0);
    EXPECT_TRUE(kest::test::RootCanaryIntact());
    EXPECT_EQ(kest::test::RootLeftovers(kWorkingCopy), std::vector<std::string>{});
}

}  // namespace
