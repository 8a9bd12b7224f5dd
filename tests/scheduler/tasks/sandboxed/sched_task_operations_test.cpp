// The task operations over the backend registry, and the hooks of add-on
// packages around a change, run as real scripts.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "backends/backend_kestautopower.h"
#include "backends/backend_kestschedule.h"
#include "kest_schedule.h"
#include "kestschedbackend.h"
#include "qlib_err.h"
#include "scheduler/sandboxed/sched_fixture.h"
#include "support/appliance/appliance.h"
#include "support/harness/capabilities.h"
#include "support/stand-ins/standin_plugin.h"
#include "support/harness/syslog_capture.h"

namespace {

using kest::test::PluginRuns;
using kest::test::Planned;
using kest::test::Texts;

// The names an edit hook is asked to report, in the order they are printed: RESULT, then fifteen
// values of the task as stored, then the same fifteen of the task as it is being saved. The
// expected strings of the edit test spell out this order, so adding or moving a name here means
// changing them too.
const std::vector<std::string> kHookVariables = {
    "RESULT",    "ORG_TASK_ID", "ORG_BACKEND", "ORG_OWNER",       "ORG_NAME",
    "ORG_STATE", "ORG_TYPE",    "ORG_APP",     "ORG_YEAR",        "ORG_MONTH",
    "ORG_DAY",   "ORG_HOUR",    "ORG_MIN",     "ORG_REPEAT_HOUR", "ORG_LAST_WORK_HOUR",
    "ORG_WEEK",  "NEW_TASK_ID", "NEW_BACKEND", "NEW_OWNER",       "NEW_NAME",
    "NEW_STATE", "NEW_TYPE",    "NEW_APP",     "NEW_YEAR",        "NEW_MONTH",
    "NEW_DAY",   "NEW_HOUR",    "NEW_MIN",     "NEW_REPEAT_HOUR", "NEW_LAST_WORK_HOUR",
    "NEW_WEEK",
};

// Puts one recording hook into the edit directory and one into the create directory before each
// test, so that PluginRuns() can show which hook ran, in which phase and with which values. An
// empty list therefore means that a hook was there and was not run.
class TaskOperations : public kest::test::SchedulerTest {
protected:
    void SetUp() override
    {
        SchedulerTest::SetUp();
        kest::test::InstallRecordingPlugin("task_edit", "10-record", kHookVariables);
        // ORG_TASK_ID is asked for although a create has no original task: the record then ends in
        // an empty "ORG_TASK_ID=", which shows that nothing was passed for it.
        kest::test::InstallRecordingPlugin("task_create", "10-record",
                                           {"RESULT", "NEW_TASK_ID", "NEW_BACKEND", "ORG_TASK_ID"});
    }
};

TEST_F(TaskOperations, AnEditRunsTheEditHooksBeforeAndAfterWithBothTasks)
{
    // Week flags start at Sunday, so "0100010" is Monday and Friday, here at 22:05. Saved() yields
    // the id of the new task, which is 1 in an empty store.
    ASSERT_EQ(
        Saved({"Old name", "true", KEST_SCHED_TYPE_WEEKLY, "0100010", 2012, 1, 1, 22, 5, 0, 22}),
        1);
    EXPECT_EQ(PluginRuns(), Texts{}) << "a create of the schedule backend runs no hook";
    kest::test::Task task = Loaded(1);
    ASSERT_NE(task, nullptr);
    // Forty characters are more than the 31 the hooks are given, so the cut value and the stored
    // one can be told apart below.
    const std::string longName(40, 'n');
    // The setters change only the record in memory. The stored task keeps its old values until the
    // save, and that is where the ORG_ values come from.
    KESTSchedTaskSetName(task.get(), longName.c_str());
    KESTSchedTaskSetOwner(task.get(), 1026);
    KESTSchedTaskSetTypeMonthly(task.get());
    KESTSchedTaskSetStartDay(task.get(), 15);
    KESTSchedTaskSetApp(task.get(), "KEST.QDW.TaskScheduler.SMART");

    ASSERT_EQ(KESTSchedTaskSave(task.get()), 0);
    const std::string org =
        " ORG_TASK_ID=1 ORG_BACKEND=-2 ORG_OWNER=0 ORG_NAME=Old name ORG_STATE=1 ORG_TYPE=2"
        " ORG_APP= ORG_YEAR=2012 ORG_MONTH=1 ORG_DAY=1 ORG_HOUR=22 ORG_MIN=5"
        " ORG_REPEAT_HOUR=0 ORG_LAST_WORK_HOUR=22 ORG_WEEK=0100010";
    // Name, owner, type, start day and app differ from the original and the rest repeats it. The
    // week stays 0100010 although the type is now monthly, because setting a type leaves the other
    // fields alone.
    const std::string now =
        " NEW_TASK_ID=1 NEW_BACKEND=-2 NEW_OWNER=1026 NEW_NAME=" + std::string(31, 'n') +
        " NEW_STATE=1 NEW_TYPE=3 NEW_APP=KEST.QDW.TaskScheduler.SMART NEW_YEAR=2012"
        " NEW_MONTH=1 NEW_DAY=15 NEW_HOUR=22 NEW_MIN=5 NEW_REPEAT_HOUR=0"
        " NEW_LAST_WORK_HOUR=22 NEW_WEEK=0100010";
    // The after hook must still get the old values once the new ones are stored, so the original
    // has to be read before the edit and kept for both runs.
    EXPECT_EQ(PluginRuns(), (Texts{"10-record --pre RESULT=0" + org + now,
                                   "10-record --post RESULT=0" + org + now}));
    EXPECT_STREQ(Loaded(1)->szName, longName.c_str()) << "only the hooks see it cut";
}

// The before hook runs ahead of the check that refuses the task, so it sees RESULT=0, and only the
// after hook learns of the -1. Both still get the refused values, and the stored task is
// unchanged.
TEST_F(TaskOperations, AFailedEditIsTheResultTheAfterHookSees)
{
    ASSERT_EQ(Saved({"t", "true"}), 1);
    kest::test::Task task = Loaded(1);
    ASSERT_NE(task, nullptr);
    // One past the last valid hour, 23. The record itself accepts it; the edit is what refuses it.
    task->runHour = 24;
    EXPECT_EQ(KESTSchedTaskEdit(task.get()), -1);
    Texts runs = PluginRuns();
    ASSERT_EQ(runs.size(), 2u);
    // rfind with position 0 matches only at the start of the text, so this is a prefix test. The
    // space after the id keeps an id such as 10 from matching.
    EXPECT_EQ(runs[0].rfind("10-record --pre RESULT=0 ORG_TASK_ID=1 ", 0), 0u) << runs[0];
    EXPECT_EQ(runs[1].rfind("10-record --post RESULT=-1 ORG_TASK_ID=1 ", 0), 0u) << runs[1];
    EXPECT_NE(runs[1].find(" NEW_HOUR=24 "), std::string::npos);
    EXPECT_EQ(Loaded(1)->runHour, 0u);
}

// The original is looked up first, since the hooks need its values. With no task 5 in the store
// that lookup fails, and neither the before nor the after hook runs.
TEST_F(TaskOperations, EditingAnIdNoBackendHoldsFailsBeforeAnyHook)
{
    kest::test::Task task = kest::test::NewTask();
    task->backend = KEST_SCHED_BACKEND_SCHEDULE;
    // Any id but -1 marks a task as already saved, so the save takes the edit path and not the
    // create path.
    task->id = 5;
    // Cleared first, so that the code read afterwards can only come from this call.
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTSchedTaskSave(task.get()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
    EXPECT_EQ(PluginRuns(), Texts{});
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "sched_task_get.cpp:%d No get_by_id backend is found for task [5] "));
}

// Unlike an edit, a create has no before run. The after hook runs even when no backend takes the
// task, and it gets RESULT=-1 with the id still at -1, as none was assigned.
TEST_F(TaskOperations, ANewTaskOfNoBackendRunsTheCreateHookOnceAfter)
{
    kest::test::Task task = Allocated({"orphan", "true"});
    ASSERT_NE(task, nullptr);
    task->backend = 5;
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTSchedTaskSave(task.get()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
    EXPECT_EQ(PluginRuns(),
              Texts{"10-record --post RESULT=-1 NEW_TASK_ID=-1 NEW_BACKEND=5 ORG_TASK_ID="});
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "backend.cpp:%d No create backend (5) is found for task [-1] "));
    EXPECT_FALSE(kest::test::Exists(KEST_SCHED_TASKS_WORKING));
}

TEST_F(TaskOperations, TheAutoPowerBackendGivesItsDefaultTaskAndEveryOperation)
{
    kest::test::Task task = kest::test::NewTask();
    task->backend = KEST_SCHED_BACKEND_AUTOPOWER;
    // Id -1 asks the backend named in the record for its default task. This call also fills the
    // registry, which the look at its slots further down relies on.
    ASSERT_EQ(KESTSchedTaskLoad(-1, task.get()), 0);
    EXPECT_STREQ(task->szName, "Power");
    EXPECT_STREQ(task->szAppName, "#schedule:power_on_off#");
    EXPECT_STREQ(task->szApp, "");
    EXPECT_EQ(task->id, -1);
    EXPECT_EQ(task->backend, KEST_SCHED_BACKEND_AUTOPOWER);
    EXPECT_EQ(task->state, KEST_SCHED_STATE_ENABLED);
    EXPECT_EQ(task->type, KEST_SCHED_TYPE_DAILY);
    EXPECT_EQ(task->startYear, 0u);
    EXPECT_STREQ(task->szWeek, "1111111");
    EXPECT_EQ(task->fListable, 1);
    EXPECT_FALSE(kest::test::Exists(KEST_SCHED_TASKS_WORKING)) << "no id is reserved";

    // A power id of no entry is nobody's.
    QLIBCErrSetCode(QLIB_ERR_NONE);
    // is_id() accepts this number below, yet loading it fails: belonging to a backend's ids does
    // not mean that an entry exists.
    EXPECT_EQ(KESTSchedTaskLoad(70620730, task.get()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);

    // Slot 1 follows from the order of registration, with the schedule backend in slot 0.
    const KEST_SCHED_BACKEND &power = sched_backend_registry()->backends[1];
    EXPECT_EQ(power.id, KEST_SCHED_BACKEND_AUTOPOWER);
    EXPECT_STREQ(power.szName, "kestautopower");
    EXPECT_NE(power.is_id(70620730), 0);
    EXPECT_EQ(power.is_id(1), 0);
    EXPECT_EQ(power.get_by_id, kestautopower_get_by_id);
    EXPECT_EQ(power.create, kestautopower_create);
    EXPECT_EQ(power.edit, kestautopower_edit);
    EXPECT_EQ(power.remove, kestautopower_delete);
    EXPECT_EQ(power.run, kestautopower_run);
    EXPECT_EQ(power.list, kestautopower_list);
    EXPECT_EQ(power.sync, kestautopower_sync);
}

// The default name carries the next free id: "Task 1" in an empty store and "Task 2" once task 1
// is saved. Asking for a default uses up no id, as the first save still gets 1.
TEST_F(TaskOperations, LoadingAsksTheDefaultOrTheStoredTask)
{
    kest::test::Task task = kest::test::NewTask();
    task->backend = KEST_SCHED_BACKEND_SCHEDULE;
    ASSERT_EQ(KESTSchedTaskLoad(-1, task.get()), 0);
    EXPECT_STREQ(task->szName, "Task 1");
    EXPECT_EQ(task->startDay, 0u);
    EXPECT_STREQ(task->szEditDialog, "KEST.QDW.TaskScheduler.EditDialog");

    ASSERT_EQ(Saved({"stored", "true"}), 1);
    ASSERT_EQ(KESTSchedTaskLoad(-1, task.get()), 0);
    EXPECT_STREQ(task->szName, "Task 2");
    ASSERT_EQ(KESTSchedTaskLoad(1, task.get()), 0);
    EXPECT_STREQ(task->szName, "stored");

    QLIBCErrSetCode(QLIB_ERR_NONE);
    // -1 is the lowest id with a meaning, so -2 is refused as a bad parameter and not looked up.
    EXPECT_EQ(KESTSchedTaskLoad(-2, task.get()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "sched_task_load.cpp:%d Invaild Argument (-1 <= id)=[-2]\n"));
    EXPECT_EQ(KESTSchedTaskLoad(1, nullptr), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "sched_task_load.cpp:%d Invaild Argument (NULL != pTask)=[0]\n"));
    EXPECT_EQ(KESTSchedTaskSave(nullptr), -1);
    EXPECT_EQ(KESTSchedTaskGetDefault(nullptr), -1);
    EXPECT_EQ(KESTSchedTaskGetById(1, nullptr), -1);
}

// A failed fill has to put the count back to 0. If it stayed at the maximum, each later attempt
// would find the table full and no backend could be reached again.
TEST_F(TaskOperations, AFailedRegistryFillIsStartedAgainFromTheFirstSlot)
{
    KEST_SCHED_BACKEND_REGISTRY *registry = sched_backend_registry();
    // The registry must still be unfilled here, otherwise the fill would be skipped and the faked
    // count would prove nothing.
    ASSERT_EQ(registry->fInit, 0);
    registry->count = KEST_SCHED_BACKEND_MAX;  // as if full
    kest::test::Task task = kest::test::NewTask();
    task->backend = KEST_SCHED_BACKEND_SCHEDULE;
    EXPECT_EQ(KESTSchedTaskGetDefault(task.get()), -1);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "backend.cpp:%d Too many backends"));
    EXPECT_EQ(registry->count, 0);
    EXPECT_EQ(registry->fInit, 0);

    EXPECT_EQ(KESTSchedTaskGetDefault(task.get()), 0);
    EXPECT_EQ(registry->fInit, 1);
    ASSERT_EQ(registry->count, 2);
    EXPECT_EQ(registry->backends[0].id, KEST_SCHED_BACKEND_SCHEDULE);
    EXPECT_STREQ(registry->backends[0].szName, "kestschedule");
    EXPECT_EQ(registry->backends[1].id, KEST_SCHED_BACKEND_AUTOPOWER);
    // Once fInit is set, a further init succeeds without registering again: the count stays at 2
    // and does not grow to 4.
    EXPECT_EQ(sched_backend_init(), 0);
    EXPECT_EQ(registry->count, 2);
}

TEST_F(TaskOperations, AHookThatCannotStartStopsTheEdit)
{
    ASSERT_EQ(Saved({"t", "true"}), 1);
    kest::test::Task task = Loaded(1);
    ASSERT_NE(task, nullptr);
    task->runHour = 7;
    // A hook directory that cannot be listed.
    ASSERT_EQ(chmod("/usr/libexec/task_edit", 0), 0);
    // Mode 0 does not hold back a process that may override file permissions, so that right has to
    // go before the listing can fail.
    ASSERT_TRUE(kest::test::DropFileAccessOverride());
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTSchedTaskEdit(task.get()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_GENERAL);
    // The new hour 7 was not stored: the edit stops before the backend is called.
    EXPECT_EQ(Loaded(1)->runHour, 0u);
    EXPECT_EQ(PluginRuns(), Texts{});
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "sched_task_plugin.cpp:%d Fail to do plugin init[0x8000 sched_task_plugin.cpp:%d]"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "sched_task_edit.cpp:%d Fail to execute task plugin (POST)"));
}

TEST(TaskPlugin, TheHookHelpersRefuseRunsWithoutATask)
{
    // An all-zero run is one that was not started. Init refuses it for lack of both tasks, and Run
    // then refuses it because Init did not succeed.
    KEST_SCHED_TASK_PLUGIN run = {};
    EXPECT_EQ(KESTSchedTaskPluginInit(&run, "task_edit", nullptr, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTSchedTaskPluginInit(nullptr, "task_edit", nullptr, nullptr), -1);
    EXPECT_EQ(KESTSchedTaskPluginRun(QLIB_PLUGIN_ACTION_PRE, &run), -1) << "not started";
    EXPECT_EQ(KESTSchedTaskPluginRun(QLIB_PLUGIN_ACTION_PRE, nullptr), -1);
    EXPECT_EQ(KESTSchedTaskPluginExit(nullptr), -1);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "sched_task_plugin.cpp:%d Bad parameters"));
}

}  // namespace
