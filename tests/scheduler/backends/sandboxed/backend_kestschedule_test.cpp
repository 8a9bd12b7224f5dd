// The schedule backend on real task files, a real /etc/crontab checked by
// cron's own parser and a crond that records its signals.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <glob.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "backends/backend_kestschedule.h"
#include "kest_schedule.h"
#include "qlib_err.h"
#include "scheduler/sandboxed/sched_fixture.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/harness/sanitizers.h"
#include "support/harness/syslog_capture.h"

namespace {

using kest::test::AddSection;
using kest::test::CronAccepts;
using kest::test::kCrontabHead;
using kest::test::Pairs;
using kest::test::ReadFile;
using kest::test::Sections;
using kest::test::Planned;
using kest::test::StoppedClock;
using kest::test::Texts;
using kest::test::WriteFile;

// Drives the schedule backend through its public calls and then checks what landed on disk. A save
// or removal changes the section in the working and persistent task files, rebuilds the task lines
// of the crontab from those sections and sends crond a HUP, so most tests read these places in
// turn. Expected crontabs are built with Line(), usually after the fixture's crontab head. Signals
// are taken from a shared record that is emptied by the taking, so an earlier change has to be
// drained before a later one is judged.
constexpr const char *kWorking = KEST_SCHED_TASKS_WORKING;
constexpr const char *kPersistent = KEST_SCHED_TASKS_PERSISTENT;
const Texts kHup = {"HUP"};

// Builds the exact text expected for one task. The five time fields are tab-separated in the order
// minute, hour, day, month, weekday, so "30\t3\t*\t*\t*" with id 1 is a daily run at 03:30. The
// command names the task by id alone, which is why the crontab needs no rewriting of the user's
// own command.
std::string Line(const std::string &fields, int32_t id)
{
    return fields + "\troot\t/tmp/kestschedtask --run id=" + std::to_string(id) + "\n";
}

// Uses lstat, so a symbolic link is reported as the link and not as its target; the link test
// depends on that. A failure is recorded without ending the test, and the caller then compares
// against an all-zero struct.
struct stat Stat(const char *path)
{
    struct stat st = {};
    EXPECT_EQ(lstat(path, &st), 0) << path;
    return st;
}

class ScheduleBackend : public kest::test::SchedulerTest {};

TEST_F(ScheduleBackend, TasksOfEveryTypeBecomeTheirCrontabLinesAndLoadBack)
{
    // Next trigger times are computed from the current time, so the clock is held still to give
    // them one right answer.
    StoppedClock clock("UTC");
    clock.Set(2024, 7, 19, 12, 0);  // a Friday

    // A new task has no id until it is saved: -1 marks it as not yet stored, and the first save
    // replaces it with 1.
    kest::test::Task first = Allocated({});
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->szName, "Task 1");
    EXPECT_EQ(first->backend, KEST_SCHED_BACKEND_SCHEDULE);
    EXPECT_EQ(first->id, -1);
    KESTSchedTaskSetName(first.get(), "backup");
    KESTSchedTaskSetCmd(first.get(), "echo hi");
    KESTSchedTaskSetTypeDaily(first.get());
    KESTSchedTaskSetRunHour(first.get(), 3);
    KESTSchedTaskSetRunMin(first.get(), 30);
    ASSERT_EQ(KESTSchedTaskSave(first.get()), 0);
    EXPECT_EQ(first->id, 1);
    for (const char *file : {kWorking, kPersistent}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(Sections(file), Texts{"1"});
        Texts pairs = Pairs(file, "1");
        // The count pins the whole section, so a key added or dropped shows up here even when it
        // is not one of the two looked for below. The command is stored in an encoded form rather
        // than as typed.
        EXPECT_EQ(pairs.size(), 29u);
        EXPECT_NE(std::find(pairs.begin(), pairs.end(), "cmd=ZWNobyBoaQ=="), pairs.end());
        EXPECT_NE(std::find(pairs.begin(), pairs.end(), "name=backup"), pairs.end());
    }
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB),
              std::string(kCrontabHead) + Line("30\t3\t*\t*\t*", 1));
    // Taking the signals empties the record. Each later check therefore sees just the one HUP of
    // the save before it.
    EXPECT_EQ(crond_.TakeSignals(), kHup);

    // Planned lists name, command, type, weekdays, year, month, day, hour, minute, then the repeat
    // interval and the last hour. Weekdays count from Sunday at index 0, so "0100010" gives 1,5.
    // The repeated task starts at 8 and adds 4 up to 18: 8, 12, 16, as 20 is past the end. With
    // the clock at 12:00 its 12 o'clock run is not ahead any more, so 16:00 is next. A one-time
    // task's line carries day and month, but no year.
    const struct {
        Planned planned;
        const char *fields;
        const char *nextTrigger;
    } more[] = {
        {{"weekly", "echo w", KEST_SCHED_TYPE_WEEKLY, "0100010", 0, 0, 0, 22, 5},
         "5\t22\t*\t*\t1,5",
         "2024-07-19 22:05"},
        {{"repeated", "echo r", KEST_SCHED_TYPE_DAILY, "1111111", 0, 0, 0, 8, 0, 4, 18},
         "0\t8,12,16\t*\t*\t*",
         "2024-07-19 16:00"},
        {{"monthly", "echo m", KEST_SCHED_TYPE_MONTHLY, "1111111", 2024, 1, 15, 6, 0},
         "0\t6\t15\t*\t*",
         "2024-08-15 06:00"},
        {{"yearly", "echo y", KEST_SCHED_TYPE_YEARLY, "1111111", 2020, 12, 25, 9, 0},
         "0\t9\t25\t12\t*",
         "2024-12-25 09:00"},
        {{"once", "echo o", KEST_SCHED_TYPE_ONCE, "1111111", 2024, 8, 1, 7, 45},
         "45\t7\t1\t8\t*",
         "2024-08-01 07:45"},
    };
    // The expected text grows by one line per save. Comparing the whole file after each one shows
    // that earlier task lines are neither lost, doubled nor reordered when the crontab is rebuilt.
    std::string crontab = std::string(kCrontabHead) + Line("30\t3\t*\t*\t*", 1);
    int32_t id = 1;
    for (const auto &task : more) {
        SCOPED_TRACE(task.planned.name);
        ASSERT_EQ(Saved(task.planned), ++id);
        crontab += Line(task.fields, id);
        EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), crontab);
        EXPECT_EQ(crond_.TakeSignals(), kHup);
    }
    EXPECT_TRUE(CronAccepts());
    EXPECT_EQ(Sections(kWorking), (Texts{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(ReadFile(kWorking), ReadFile(kPersistent));

    // Saving a task that already has an id replaces its section instead of adding another.
    kest::test::Task weekly = Loaded(2);
    ASSERT_NE(weekly, nullptr);
    KESTSchedTaskSetEnabled(weekly.get(), 0);
    ASSERT_EQ(KESTSchedTaskSave(weekly.get()), 0);
    std::string withoutWeekly = std::string(kCrontabHead) + Line("30\t3\t*\t*\t*", 1);
    // Starts at 1 to leave out the weekly task, more[0]. Entry i was saved with id i + 2, because
    // id 1 belongs to the backup task.
    for (int i = 1; i < 5; ++i) {
        withoutWeekly += Line(more[i].fields, i + 2);
    }
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), withoutWeekly);
    EXPECT_EQ(crond_.TakeSignals(), kHup);

    kest::test::Task back = Loaded(1);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->szName, "backup");
    EXPECT_STREQ(back->szCmd, "echo hi");
    // 03:30 has already passed at 12:00 on the 19th, so the next run falls on the 20th.
    EXPECT_STREQ(back->szNextTriggerTime, "2024-07-20 03:30");
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(more[i].planned.name);
        back = Loaded(i + 2);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->id, i + 2);
        EXPECT_EQ(back->backend, KEST_SCHED_BACKEND_SCHEDULE);
        EXPECT_STREQ(back->szName, more[i].planned.name);
        EXPECT_STREQ(back->szCmd, more[i].planned.cmd);
        // Entry 0 is the weekly task disabled above. Its next trigger time is still worked out,
        // although it has no crontab line.
        EXPECT_EQ(back->state, i == 0 ? KEST_SCHED_STATE_DISABLED : KEST_SCHED_STATE_ENABLED);
        EXPECT_STREQ(back->szNextTriggerTime, more[i].nextTrigger);
    }
}

// With no working copy, the next save starts from the persistent one: its sections, damaged or
// not, and its mode carry over to both files, while its owner does not.
TEST_F(ScheduleBackend, AStoredPersistentCopyIsTakenUpWhenTheWorkingCopyIsMissing)
{
    kest::test::Task task = kest::test::NewTask();
    task->state = KEST_SCHED_STATE_ENABLED;
    task->type = KEST_SCHED_TYPE_DAILY;
    strcpy(task->szName, "stored");
    AddSection(kPersistent, 1, task.get());
    AddSection(kPersistent, 2, task.get());
    // A section that lacks required keys: it cannot be read, yet holds its id.
    std::string damaged = "[3]\nname=damaged\nrun hour=4\n";
    WriteFile(kPersistent, ReadFile(kPersistent) + damaged, 0600);
    ASSERT_EQ(chown(kPersistent, 1000, 1000), 0);

    // Ids 1 and 2 are readable tasks and 3 is held by the damaged header, so the new task gets 4.
    // Handing out 3 again would give two sections the same id.
    EXPECT_EQ(Saved({"new", "echo new"}), 4);
    for (const char *file : {kWorking, kPersistent}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(Sections(file), (Texts{"1", "2", "3", "4"}));
        // The damaged section must come through byte for byte; a change to another task may not
        // drop text the backend cannot interpret.
        EXPECT_NE(ReadFile(file).find(damaged), std::string::npos);
        struct stat st = Stat(file);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, 0u) << "no other owner is carried over";
    }
    // Section 3 cannot be read as a task, so it gets no line, yet it does not stop the lines of
    // the others.
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB),
              std::string(kCrontabHead) + Line("0\t0\t*\t*\t*", 1) + Line("0\t0\t*\t*\t*", 2) +
                  Line("0\t0\t*\t*\t*", 4));

    KEST_SCHED_TASK *list = nullptr;
    // The result counts the readable tasks alone. They come out as 4, 2, 1 because each task read
    // goes in front of those before it.
    EXPECT_EQ(Schedule().list(&list, nullptr), 3);
    std::vector<int32_t> ids;
    for (KEST_SCHED_TASK *t = list; t != nullptr; t = t->next) {
        ids.push_back(t->id);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{4, 2, 1}));
    KESTSchedTaskListFree(&list);
    EXPECT_TRUE(kest::test::Logged("Get hash value failed. key:[id]."));
}

// Checks the id search on headers alone; the sections here hold no keys, so an id counts as taken
// whether or not its task can be read.
TEST_F(ScheduleBackend, TheNextIdIsTheSmallestNoHeaderTakes)
{
    // Gaps are filled first: 1, 2, 5 gives 3. A repeated header counts once and file order does
    // not matter, so 2, 2, 1 also gives 3. "[03]" is not the header of id 3 and leaves 3 free, as
    // "[global]" and "[-4]" take nothing. The id just below the 32-bit maximum must not make the
    // search continue upward from it, where it would soon overflow.
    const struct {
        const char *sections;
        int32_t next;
    } cases[] = {
        {"", 1},
        {"[1]\n[2]\n[5]\n", 3},
        {"[1]\n[2]\n[3]\n", 4},
        {"[3]\n[9]\n", 1},
        {"[1]\n", 2},
        {"[2]\n[2]\n[1]\n", 3},
        {"[1]\n[global]\n[2]\n[03]\n[-4]\n", 3},
        {"[2147483646]\n[1]\n", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sections);
        WriteFile(kWorking, c.sections);
        int32_t next = 0;
        ASSERT_EQ(kestschedule_next_id(&next), 0);
        EXPECT_EQ(next, c.next);
    }
    // A missing file is no error but the same as an empty one.
    unlink(kWorking);
    int32_t next = 0;
    ASSERT_EQ(kestschedule_next_id(&next), 0);
    EXPECT_EQ(next, 1);
}

TEST_F(ScheduleBackend, FreedIdsAreTakenAgainSmallestFirst)
{
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(Saved({}), i + 1);
    }
    const KEST_SCHED_BACKEND &backend = Schedule();
    ASSERT_EQ(backend.remove(3), 1);
    EXPECT_EQ(Sections(kWorking), (Texts{"1", "2", "4"}));
    EXPECT_EQ(Saved({}), 3);
    ASSERT_EQ(backend.remove(1), 1);
    EXPECT_EQ(Saved({}), 1);
    // A saved task is appended, so the file shows the order of saving and not of ids: removing 3
    // leaves 1, 2, 4, the new 3 goes last, and after 1 is removed and taken again the order is 2,
    // 4, 3, 1.
    EXPECT_EQ(Sections(kPersistent), (Texts{"2", "4", "3", "1"}));
}

TEST_F(ScheduleBackend, SchedulesCrondCannotRunAreRefusedAndNothingIsWritten)
{
    // Each entry breaks one limit by the smallest step, such as hour 24 or minute 60, and keeps
    // the other fields valid, so a refusal can come from that field alone.
    const struct {
        const char *what;
        Planned planned;
    } cases[] = {
        {"run hour 24", {"x", "true", KEST_SCHED_TYPE_DAILY, "1111111", 0, 0, 0, 24, 0}},
        {"run min 60", {"x", "true", KEST_SCHED_TYPE_DAILY, "1111111", 0, 0, 0, 3, 60}},
        {"repeat hour 24", {"x", "true", KEST_SCHED_TYPE_DAILY, "1111111", 0, 0, 0, 3, 0, 24, 23}},
        {"last work hour 24",
         {"x", "true", KEST_SCHED_TYPE_DAILY, "1111111", 0, 0, 0, 3, 0, 1, 24}},
        {"once on day 0", {"x", "true", KEST_SCHED_TYPE_ONCE, "1111111", 2024, 8, 0, 3, 0}},
        {"once in month 13", {"x", "true", KEST_SCHED_TYPE_ONCE, "1111111", 2024, 13, 1, 3, 0}},
        {"monthly on day 32", {"x", "true", KEST_SCHED_TYPE_MONTHLY, "1111111", 2024, 0, 32, 3, 0}},
        {"yearly in month 0", {"x", "true", KEST_SCHED_TYPE_YEARLY, "1111111", 2024, 0, 1, 3, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The error code outlives a call, so it is reset for each case; otherwise the code of the
        // previous refusal would satisfy the check.
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(Saved(c.planned), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    // Refusal comes before any writing: neither task file was created, the crontab is as the
    // fixture left it and crond was not disturbed.
    EXPECT_FALSE(kest::test::Exists(kWorking));
    EXPECT_FALSE(kest::test::Exists(kPersistent));
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), kCrontabHead);
    EXPECT_EQ(crond_.TakeSignals(), Texts{});

    // The date fields a type does not use are not looked at.
    EXPECT_EQ(Saved({"x", "true", KEST_SCHED_TYPE_MONTHLY, "1111111", 0, 0, 31, 23, 59}), 1);
    // Day and month are 0 here, which a one-time task could not have, but a weekly task goes by
    // its weekday string. Index 6 is Saturday.
    EXPECT_EQ(Saved({"x", "true", KEST_SCHED_TYPE_WEEKLY, "0000001", 0, 0, 0, 0, 0}), 2);
    // An edit is held to the same.
    kest::test::Task task = Loaded(1);
    ASSERT_NE(task, nullptr);
    task->runMin = 60;
    EXPECT_EQ(KESTSchedTaskSave(task.get()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    // Reads the stored task again: the refused edit changed the caller's copy but left minute 59
    // in the file.
    EXPECT_EQ(Loaded(1)->runMin, 59u);
}

TEST_F(ScheduleBackend, TasksCrondCannotRunAreStoredWithoutALine)
{
    // A weekly task with no day chosen is accepted and stored, since it breaks no range. It simply
    // yields no crontab line, and the log says why.
    EXPECT_EQ(Saved({"no day", "true", KEST_SCHED_TYPE_WEEKLY, "0000000", 0, 0, 0, 5, 0}), 1);
    EXPECT_EQ(Sections(kWorking), Texts{"1"});
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), kCrontabHead);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "backend_kestschedule_sync.cpp:%d Weekly task [1] has no run day: no crontab line."));

    // Stored by someone else with an hour crond has not.
    kest::test::Task task = kest::test::NewTask();
    task->state = KEST_SCHED_STATE_ENABLED;
    task->type = KEST_SCHED_TYPE_DAILY;
    task->runHour = 25;
    // AddSection writes the file directly, past the range check a save makes. That is how an hour
    // of 25 can be in the file at all.
    AddSection(kWorking, 2, task.get());
    // This save rebuilds the lines of all the stored tasks, including the bad one. Task 2 is left
    // out, while task 3 still gets its line and the save succeeds.
    EXPECT_EQ(Saved({"good", "true", KEST_SCHED_TYPE_DAILY, "1111111", 0, 0, 0, 5, 0}), 3);
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB),
              std::string(kCrontabHead) + Line("0\t5\t*\t*\t*", 3));
    EXPECT_TRUE(CronAccepts());
}

TEST_F(ScheduleBackend, TheCrontabKeepsForeignLinesOwnerAndModeAndLosesStaleTaskLines)
{
    // A line is recognised as a task's by its command, not by whether its id exists. The line for
    // id 9 therefore goes, as no task 9 is stored, while comments, settings and other programs'
    // lines stay in their order.
    const std::string foreign =
        "SHELL=/bin/sh\n# a comment\n"
        "1\t2\t*\t*\t*\troot\t/tmp/kestschedtask --run id=9\n"
        "0\t4\t*\t*\t*\troot\t/usr/bin/other\n"
        "5\t5\t*\t*\t*\troot\t/usr/bin/last";  // no newline at its end
    WriteFile(KEST_SCHEDULE_CRONTAB, foreign, 0600);
    ASSERT_EQ(chown(KEST_SCHEDULE_CRONTAB, 1000, 1001), 0);
    // Repeating every 3 hours until 2 from a start at 20 adds nothing, because the last hour lies
    // before the first; the hour field is 20 alone. The unfinished last line must also get its
    // newline, or the new task line would run into it.
    EXPECT_EQ(Saved({"t", "true", KEST_SCHED_TYPE_DAILY, "1111111", 0, 0, 0, 20, 10, 3, 2}), 1);
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB),
              "SHELL=/bin/sh\n# a comment\n0\t4\t*\t*\t*\troot\t/usr/bin/other\n"
              "5\t5\t*\t*\t*\troot\t/usr/bin/last\n" +
                  Line("10\t20\t*\t*\t*", 1));
    // The rewritten crontab keeps the mode, owner and group it had, even though they are not
    // root's.
    struct stat st = Stat(KEST_SCHEDULE_CRONTAB);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 1000u);
    EXPECT_EQ(st.st_gid, 1001u);
    EXPECT_TRUE(CronAccepts());
}

TEST_F(ScheduleBackend, AMissingCrontabIsMadeAndOneThatCannotBeWrittenFailsTheSaveButKeepsTheTask)
{
    ASSERT_EQ(unlink(KEST_SCHEDULE_CRONTAB), 0);
    EXPECT_EQ(Saved({"t", "true", KEST_SCHED_TYPE_DAILY, "1111111", 0, 0, 0, 1, 2}), 1);
    // A crontab made anew holds the task line alone; the fixture's head was part of the deleted
    // file and is not invented again. The new file is root's with mode 0644.
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), Line("2\t1\t*\t*\t*", 1));
    struct stat st = Stat(KEST_SCHEDULE_CRONTAB);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(crond_.TakeSignals(), kHup);

    ASSERT_EQ(unlink(KEST_SCHEDULE_CRONTAB), 0);
    // A directory under the crontab's name makes writing fail even for root, for whom a read-only
    // mode would be no obstacle.
    ASSERT_EQ(mkdir(KEST_SCHEDULE_CRONTAB, 0755), 0);
    // The task files are written before the crontab, so -1 here does not mean the task is absent:
    // section 2 is in both files. A caller that simply tries again would store the task a second
    // time. crond gets no signal, as its file has not changed.
    EXPECT_EQ(Saved({"u", "true"}), -1);
    EXPECT_EQ(Sections(kWorking), (Texts{"1", "2"}));
    EXPECT_EQ(Sections(kPersistent), (Texts{"1", "2"}));
    EXPECT_EQ(crond_.TakeSignals(), Texts{});
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "backend_kestschedule_sync.cpp:%d sync task list failed. [0x0900 backend_kestschedule_sync.cpp:%d]"));
}

TEST_F(ScheduleBackend, DeletingRemovesTheSectionAndItsLineOnlyWhenThereIsOne)
{
    // The backend's remove returns how many tasks it removed, so 0 means there was nothing to do
    // and is not a failure.
    const KEST_SCHED_BACKEND &backend = Schedule();
    EXPECT_EQ(backend.remove(1), 0);  // no task file at all
    ASSERT_EQ(Saved({"a", "true"}), 1);
    ASSERT_EQ(Saved({"b", "true"}), 2);
    // Drops the signals of the two saves, so that the empty record further down speaks for the
    // removal of id 7 alone.
    crond_.TakeSignals();
    const std::string before = ReadFile(KEST_SCHEDULE_CRONTAB);
    EXPECT_EQ(backend.remove(7), 0);
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), before);
    EXPECT_EQ(crond_.TakeSignals(), Texts{});

    EXPECT_EQ(backend.remove(1), 1);
    EXPECT_EQ(Sections(kWorking), Texts{"2"});
    EXPECT_EQ(Sections(kPersistent), Texts{"2"});
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB),
              std::string(kCrontabHead) + Line("0\t0\t*\t*\t*", 2));
    EXPECT_EQ(crond_.TakeSignals(), kHup);
}

TEST_F(ScheduleBackend, ReadingWithoutATaskFileOrSectionFindsNothing)
{
    const KEST_SCHED_BACKEND &backend = Schedule();
    KEST_SCHED_TASK *list = nullptr;
    EXPECT_EQ(backend.list(&list, nullptr), 0);
    EXPECT_EQ(list, nullptr);
    // The state is set to enabled first to show that a lookup that finds nothing overwrites it.
    // The caller can go by the state as well as by the 0 returned, and the backend is filled in
    // either way.
    kest::test::Task task = kest::test::NewTask();
    task->state = KEST_SCHED_STATE_ENABLED;
    EXPECT_EQ(backend.get_by_id(1, task.get()), 0);
    EXPECT_EQ(task->state, KEST_SCHED_STATE_NOT_EXISTED);
    EXPECT_EQ(task->backend, KEST_SCHED_BACKEND_SCHEDULE);

    // A header by itself holds an id but is no task, so neither the list nor the lookup reports
    // one.
    WriteFile(kWorking, "[1]\n[2]\n");  // empty sections
    EXPECT_EQ(backend.list(&list, nullptr), 0);
    EXPECT_EQ(backend.get_by_id(2, task.get()), 0);
    // Reading must leave the disk alone: the persistent copy is not created on the way.
    EXPECT_FALSE(kest::test::Exists(kPersistent));
}

TEST_F(ScheduleBackend, ASectionsHeaderIsItsIdAndTheFilterChoosesWhatIsListed)
{
    kest::test::Task task = kest::test::NewTask();
    task->state = KEST_SCHED_STATE_ENABLED;
    task->type = KEST_SCHED_TYPE_DAILY;
    task->id = 9;  // stale
    strcpy(task->szName, "five");
    AddSection(kWorking, 5, task.get());
    task->state = KEST_SCHED_STATE_DISABLED;
    strcpy(task->szName, "six");
    AddSection(kWorking, 6, task.get());

    // The id comes from the header and not from what the task carried when it was written, so the
    // task is found under 5 and not under 9.
    kest::test::Task five = Loaded(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->id, 5);
    EXPECT_STREQ(five->szName, "five");
    EXPECT_EQ(Loaded(9), nullptr);

    // Ownership passes from the smart pointer to the plain list, because the list is freed as a
    // whole at the end. A smart pointer still holding the node would free it twice.
    KEST_SCHED_TASK *list = kest::test::NewTask().release();
    list->id = 100;  // the caller's own task stays first
    auto enabled = [](const KEST_SCHED_TASK *t) {
        return t->state == KEST_SCHED_STATE_ENABLED ? 1 : 0;
    };
    // The filter keeps a task by returning nonzero, so the disabled one is left out. The count
    // covers the tasks added by this call and not the node already in the list.
    EXPECT_EQ(Schedule().list(&list, enabled), 1);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->id, 100);
    EXPECT_EQ(list->next->id, 5);
    EXPECT_EQ(list->next->next, nullptr);
    KESTSchedTaskListFree(&list);
}

// The list reads the file once; each task must still come out as its own
// section read alone would give it.
TEST_F(ScheduleBackend, AListedTaskIsWhatTheFirstSectionOfItsHeaderHolds)
{
    kest::test::Task task = kest::test::NewTask();
    task->state = KEST_SCHED_STATE_ENABLED;
    task->type = KEST_SCHED_TYPE_DAILY;
    for (int32_t id : {3, 5, 7}) {
        snprintf(task->szName, sizeof task->szName, "task %d", id);
        AddSection(kWorking, id, task.get());
    }
    std::string text = ReadFile(kWorking);
    // A line that begins with "[" ends section 5 though it is no header.
    text.insert(text.find("[7]"), "[not a header\nname=late\n");
    // Blanks after the closing bracket do not stop a line from being a header, so section 7 must
    // still be found.
    text.replace(text.find("[7]\n"), 4, "[7] \t\n");
    // The second [3] is listed again, but with the content of the first, since looking up id 3
    // finds that one. The names "general" and "3x" are not whole numbers; they are logged and
    // passed over.
    text += "[general]\nname=no task\n[3]\nname=a second three\n[3x]\n";
    WriteFile(kWorking, text);

    KEST_SCHED_TASK *list = nullptr;
    // The headers that count are 3, 5, 7 and 3 again, which makes four tasks from three different
    // ids.
    EXPECT_EQ(Schedule().list(&list, nullptr), 4);
    std::vector<std::pair<int32_t, std::string>> listed;
    for (const KEST_SCHED_TASK *t = list; t != nullptr; t = t->next) {
        listed.emplace_back(t->id, t->szName);
    }
    KESTSchedTaskListFree(&list);
    // Each goes to the head of the list, so the last header comes first.
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {3, "task 3"}, {7, "task 7"}, {5, "task 5"}, {3, "task 3"}};
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(kest::test::Logged("Section [general] of [/tmp/scheduled_tasks] is not a task."));
    EXPECT_TRUE(kest::test::Logged("Section [3x] of [/tmp/scheduled_tasks] is not a task."));
    EXPECT_EQ(ReadFile(kWorking), text);
}

// A list is freed from its head, the last section's task. Were that task the
// newest memory, at the heap's top, each free would give the top back to the
// system by itself: a system call and its page faults again, per task.
TEST_F(ScheduleBackend, FreeingAListGivesTheHeapBackOnceNotPerTask)
{
#ifdef KEST_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer's allocator keeps no heap top";
#endif
    kest::test::Task task = kest::test::NewTask();
    task->state = KEST_SCHED_STATE_ENABLED;
    task->type = KEST_SCHED_TYPE_DAILY;
    AddSection(kWorking, 1, task.get());
    // Cuts off the header to keep just the keys of a valid section. The same body can then stand
    // under 200 different headers.
    const std::string body = ReadFile(kWorking).substr(strlen("[1]\n"));
    constexpr int kTasks = 200;  // far more memory than the heap keeps spare
    std::string text;
    for (int id = 1; id <= kTasks; ++id) {
        text += "[" + std::to_string(id) + "]\n" + body;
    }
    WriteFile(kWorking, text);

    KEST_SCHED_TASK *list = nullptr;
    ASSERT_EQ(Schedule().list(&list, nullptr), kTasks);
    int shrinks = 0;
    // Frees the nodes by hand instead of through KESTSchedTaskListFree, to look at the heap around
    // each free. The next pointer has to be read before its node is gone. sbrk(0) gives the
    // current end of the heap, so a lower value after the free means memory went back to the
    // system.
    while (list != nullptr) {
        KEST_SCHED_TASK *next = list->next;
        auto top = reinterpret_cast<uintptr_t>(sbrk(0));
        free(list);
        shrinks += reinterpret_cast<uintptr_t>(sbrk(0)) < top ? 1 : 0;
        list = next;
    }
    EXPECT_LE(shrinks, 1);
}

// The list splits the pairs of its one reading itself; a task must come out
// as the section reader gives it alone, whatever the lines look like.
TEST_F(ScheduleBackend, AListedTaskReadsItsLinesAsTheSectionReaderDoes)
{
    kest::test::Task task = kest::test::NewTask();
    task->state = KEST_SCHED_STATE_ENABLED;
    task->type = KEST_SCHED_TYPE_DAILY;
    AddSection(kWorking, 4, task.get());
    // These lines follow a complete section, so the ones that repeat a key, such as the name,
    // override its earlier value. "# run hour=9" belongs to the key "# run hour" and leaves the
    // real run hour alone. The length 10 is given explicitly because the string would otherwise
    // end at its NUL.
    const std::string odd[] = {
        "name = \"quoted\"  \t",  // trimmed, one pair of quotes dropped
        "  app name\t=a=b=",      // split at the first "=" only
        "app=first",
        "app=second",                    // the later one of a repeated key
        std::string("action=x\0y", 10),  // a line ends at a NUL
        "=no key",
        "no pair at all",
        "# run hour=9",  // a comment is a key like any other
        "edit dialog=\"\"",
        "run min= 7",
        "",
        "app args=no newline at the end",
    };
    std::string text = ReadFile(kWorking);
    for (const std::string &line : odd) {
        text += line + "\n";
    }
    // Removes the newline of the last line, so that the file ends in the middle of a pair and the
    // last value must still be read whole.
    text.pop_back();
    WriteFile(kWorking, text);

    // The same section is read twice, by lookup and by list, and the two results are held against
    // each other below.
    kest::test::Task alone = kest::test::NewTask();
    ASSERT_EQ(Schedule().get_by_id(4, alone.get()), 1);
    KEST_SCHED_TASK *list = nullptr;
    ASSERT_EQ(Schedule().list(&list, nullptr), 1);
    EXPECT_STREQ(list->szName, "quoted");
    EXPECT_STREQ(list->szAppName, "a=b=");
    EXPECT_STREQ(list->szApp, "second");
    EXPECT_STREQ(list->szAction, "x");
    EXPECT_EQ(list->runMin, 7u);
    EXPECT_STREQ(list->szAppArgs, "no newline at the end");
    // Compares raw memory from the backend member to the end, which covers the members not checked
    // by name. It takes in padding and the bytes behind each string's end too, so both ways of
    // reading must start from equally filled structures.
    EXPECT_EQ(memcmp(&list->backend, &alone->backend,
                     sizeof(KEST_SCHED_TASK) - offsetof(KEST_SCHED_TASK, backend)),
              0);
    KESTSchedTaskListFree(&list);
}

// The crontab is made from the list without keeping it: the lines must still
// be the enabled tasks' in id order, a repeated header's each time.
TEST_F(ScheduleBackend, CrontabLinesFollowTheIdsNotTheFileOrder)
{
    kest::test::Task task = kest::test::NewTask();
    task->type = KEST_SCHED_TYPE_DAILY;
    const struct {
        int32_t id;
        uint32_t runHour;
        int32_t state;
    } sections[] = {
        {7, 7, KEST_SCHED_STATE_ENABLED},
        {2, 2, KEST_SCHED_STATE_ENABLED},
        {5, 5, KEST_SCHED_STATE_DISABLED},
        {3, 3, KEST_SCHED_STATE_ENABLED},
    };
    for (const auto &s : sections) {
        task->runHour = s.runHour;
        task->state = s.state;
        AddSection(kWorking, s.id, task.get());
        if (s.id == 5) {
            // Read as the first [2] again.
            WriteFile(kWorking, ReadFile(kWorking) + "[2]\nrun hour=9\n");
        }
    }
    WriteFile(kWorking, ReadFile(kWorking) + "[general]\nname=no task\n");
    // Calls the rebuild directly, without a save. The file order is 7, 2, 5, 2, 3, but the lines
    // come out as 2, 2, 3, 7. Both lines of id 2 show hour 2, the first section's, and not 9; the
    // disabled task 5 and the section that is no task give none.
    ASSERT_EQ(kestschedule_sync(), 0);
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB),
              std::string(kCrontabHead) + Line("0\t2\t*\t*\t*", 2) + Line("0\t2\t*\t*\t*", 2) +
                  Line("0\t3\t*\t*\t*", 3) + Line("0\t7\t*\t*\t*", 7));
    EXPECT_EQ(crond_.TakeSignals(), kHup);
}

// crond is signalled without a program started, and only crond: a pid file
// that names no process of its own signals nothing.
TEST_F(ScheduleBackend, OnlyThePidInCrondsFileIsSignalled)
{
    const std::string pidFile = ReadFile(KEST_SCHEDULE_CROND_PID);
    // Counts the refusals logged so far. The log keeps growing over the loop, so each round
    // compares with the count taken just before it.
    auto refusals = [] {
        Texts lines = kest::test::SyslogTexts(LOG_ERR);
        return std::count_if(lines.begin(), lines.end(), [](const std::string &line) {
            return line.find("Failed to hup crond.") != std::string::npos;
        });
    };
    // For kill(), 0 means the caller's own process group and -1 every process it may signal, so
    // these two numbers must be caught before the call. The other two entries hold no number at
    // all.
    for (const char *pid : {"0\n", "-1\n", "crond\n", ""}) {
        SCOPED_TRACE(pid);
        WriteFile(KEST_SCHEDULE_CROND_PID, pid);
        const auto before = refusals();
        // The rebuild still succeeds: the crontab has been written, and a crond that cannot be
        // signalled is just logged.
        ASSERT_EQ(kestschedule_sync(), 0);
        EXPECT_EQ(refusals(), before + 1);
        EXPECT_EQ(crond_.TakeSignals(), Texts{});
    }
    // A blank before a proper pid is accepted, so the check on the file is not stricter than it
    // has to be.
    WriteFile(KEST_SCHEDULE_CROND_PID, " " + pidFile);
    ASSERT_EQ(kestschedule_sync(), 0);
    EXPECT_EQ(crond_.TakeSignals(), kHup);
}

TEST_F(ScheduleBackend, CommandsComeBackFromTheFilesAsTheyWereStored)
{
    // The first command has line breaks, quotes and "=" signs or "$" that would upset a file of
    // one pair per line if stored as they are. The second has exactly the greatest length allowed,
    // and the third is empty.
    const std::string commands[] = {
        "cd /volume1 &&\n  tar -cf \"/volume1/backup $(date +%F).tar\" 'a b' ; echo $HOME\n",
        std::string(KEST_SCHED_CMD_MAX, 'c'),
        "",
    };
    int32_t id = 0;
    for (const std::string &cmd : commands) {
        ASSERT_EQ(Saved({"cmd", cmd.c_str()}), ++id);
        kest::test::Task back = Loaded(id);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->szCmd, cmd);
    }
    const std::string before = ReadFile(kWorking);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    // One character beyond the limit is refused outright, not cut to fit, as a shortened command
    // could do something else. Both files stay as they were.
    EXPECT_EQ(Saved({"too long", std::string(KEST_SCHED_CMD_MAX + 1, 'c').c_str()}), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(ReadFile(kWorking), before);
    EXPECT_EQ(ReadFile(kPersistent), before);
}

TEST_F(ScheduleBackend, RunningATaskReportsHowItsCommandEnded)
{
    // The comment holds the exit status or the signal number as text. A buffer of 2 leaves room
    // for one character and the terminating NUL, so exit 123 is reported as "1" while the status
    // still tells how the command ended. In "kill -9 $$" the shell ends itself, which makes it a
    // death by signal and not an exit status.
    const struct {
        const char *cmd;
        int cbComment;
        int status;
        const char *comment;
    } cases[] = {
        {"true", 16, KEST_SCHED_RUN_OK, ""},
        {"exit 2", 16, KEST_SCHED_RUN_EXIT_STATUS, "2"},
        {"exit 123", 2, KEST_SCHED_RUN_EXIT_STATUS, "1"},
        {"kill -9 $$", 16, KEST_SCHED_RUN_SIGNALED, "9"},
        {"echo ran > /tmp/ran", 16, KEST_SCHED_RUN_OK, ""},
    };
    const KEST_SCHED_BACKEND &backend = Schedule();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd);
        kest::test::Task task = kest::test::NewTask();
        strcpy(task->szCmd, c.cmd);
        int status = -1;
        // Starts with old text to show that a successful run clears the buffer instead of leaving
        // it untouched.
        char comment[16] = "stale";
        ASSERT_EQ(backend.run(task.get(), &status, comment, c.cbComment), 0);
        EXPECT_EQ(status, c.status);
        EXPECT_STREQ(comment, c.comment);
    }
    EXPECT_EQ(ReadFile("/tmp/ran"), "ran\n");
    int status = 0;
    char comment[4];
    kest::test::Task task = kest::test::NewTask();
    // A null task, status or comment and a comment size of 0 are each refused with -1, before
    // there is anything to report.
    EXPECT_EQ(backend.run(nullptr, &status, comment, 4), -1);
    EXPECT_EQ(backend.run(task.get(), nullptr, comment, 4), -1);
    EXPECT_EQ(backend.run(task.get(), &status, nullptr, 4), -1);
    EXPECT_EQ(backend.run(task.get(), &status, comment, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST_F(ScheduleBackend, LinksInPlaceOfTheTaskFilesAreNeverFollowed)
{
    WriteFile("/etc/secret", "[7]\nid=7\nname=secret\n");
    // The working copy's name leads to another file that looks like a valid task file, so
    // following the link would show up as a task 7.
    ASSERT_EQ(symlink("/etc/secret", kWorking), 0);
    // The scratch copy's name was once fixed: a link laid there in advance.
    const std::string scratch = std::string(KEST_SCHED_TASKS_SCRATCH) + std::to_string(getpid());
    WriteFile("/etc/victim", "untouched\n");
    ASSERT_EQ(symlink("/etc/victim", scratch.c_str()), 0);

    EXPECT_EQ(Saved({"mine", "true"}), 1);
    // Neither target was written through its link. The working name now holds a regular file of
    // its own, and nothing of the first target was read into the persistent copy.
    EXPECT_EQ(ReadFile("/etc/secret"), "[7]\nid=7\nname=secret\n");
    EXPECT_EQ(ReadFile("/etc/victim"), "untouched\n");
    EXPECT_TRUE(S_ISREG(Stat(kWorking).st_mode));
    EXPECT_EQ(Sections(kWorking), Texts{"1"});
    EXPECT_EQ(Sections(kPersistent), Texts{"1"});
    EXPECT_EQ(ReadFile(kPersistent).find("secret"), std::string::npos);
    EXPECT_TRUE(S_ISLNK(Stat(scratch.c_str()).st_mode)) << "what someone else laid is theirs";
    EXPECT_EQ(kest::test::RootLeftovers(kWorking), std::vector<std::string>{})
        << "the scratch copy stayed";
    EXPECT_EQ(Stat(kPersistent).st_mode & 07777, 0644u);
}

TEST_F(ScheduleBackend, AWorkingCopyRootDidNotLeaveIsPutAsideAndMadeFromThePersistentOne)
{
    // Someone writes the stored tasks and one of their own into the working
    // copy before the administrator's next change.
    kest::test::Task stored = kest::test::NewTask();
    stored->state = KEST_SCHED_STATE_ENABLED;
    stored->type = KEST_SCHED_TYPE_DAILY;
    strcpy(stored->szName, "stored");
    strcpy(stored->szCmd, "echo stored");
    kest::test::Task planted = kest::test::NewTask();
    *planted = *stored;
    strcpy(planted->szName, "planted");
    strcpy(planted->szCmd, "cp /bin/sh /tmp/rootshell");
    // Each entry changes one property of a working copy that is otherwise in order. The lambdas
    // capture nothing, which lets them be stored as plain function pointers; a failing ASSERT
    // inside one returns from the lambda and not from the test.
    const struct {
        const char *what;
        void (*plant)();
        bool kept;  // someone else's, kept for them under a name of its own
    } cases[] = {
        {"another user's file", [] { ASSERT_EQ(chown(kWorking, 65534, 65534), 0); }, true},
        {"root's file others may write", [] { ASSERT_EQ(chmod(kWorking, 0666), 0); }, false},
        {"root's file its group may write", [] { ASSERT_EQ(chmod(kWorking, 0664), 0); }, false},
        // Its content would be copied into the persistent copy: a second name
        // could be any file of root's.
        {"root's file with a second name", [] { ASSERT_EQ(link(kWorking, "/tmp/mine"), 0); },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier rounds leave files behind, so all the names are cleared first. A remaining
        // /tmp/mine would make the next link() fail.
        unlink(kPersistent);
        kest::test::ClearName(kWorking);
        unlink("/tmp/mine");
        AddSection(kPersistent, 1, stored.get());
        AddSection(kWorking, 1, stored.get());
        AddSection(kWorking, 9, planted.get());
        // Taken after the last section is added and before the property is changed, as the content
        // to look for under the new name or the second link.
        const std::string laid = ReadFile(kWorking);
        c.plant();

        // The save goes through with the persistent copy as its source: task 1 survives, the new
        // task gets 2, and section 9 of the working copy appears in neither file nor in the
        // crontab.
        EXPECT_EQ(Saved({"new", "echo new"}), 2);
        for (const char *file : {kWorking, kPersistent}) {
            SCOPED_TRACE(file);
            EXPECT_EQ(Sections(file), (Texts{"1", "2"}));
            EXPECT_EQ(ReadFile(file).find("planted"), std::string::npos);
            struct stat st = Stat(file);
            EXPECT_EQ(st.st_uid, 0u);
            // One link means the new file was made afresh; writing into the old one would have
            // kept its second name attached.
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_EQ(st.st_mode & 07777, 0644u);
        }
        EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB),
                  std::string(kCrontabHead) + Line("0\t0\t*\t*\t*", 1) + Line("0\t0\t*\t*\t*", 2));
        // Someone else's file stays whole under a name of its own, root's
        // goes; the name itself is never left free.
        glob_t aside = {};
        // The six question marks match the suffix of a file put aside. For root's own files the
        // search must find nothing, as those are removed.
        ASSERT_EQ(glob("/tmp/scheduled_tasks.??????", 0, nullptr, &aside),
                  c.kept ? 0 : GLOB_NOMATCH);
        if (c.kept) {
            ASSERT_EQ(aside.gl_pathc, 1u);
            EXPECT_EQ(ReadFile(aside.gl_pathv[0]), laid);
        }
        globfree(&aside);
        if (kest::test::Exists("/tmp/mine")) {
            EXPECT_EQ(ReadFile("/tmp/mine"), laid) << "the second name keeps the old file";
        }
        EXPECT_EQ(kest::test::RootLeftovers(kWorking), std::vector<std::string>{});
        crond_.TakeSignals();
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "shared_install.cpp:%d [/tmp/scheduled_tasks] is not root's own file (owner "
        "65534, mode 0644): put aside as [/tmp/scheduled_tasks.%s]"));
}

TEST_F(ScheduleBackend, TheBackendAnswersOnlyToItsName)
{
    // The table starts out all zero, so an entry that is set after the call was set by the init.
    KEST_SCHED_BACKEND table = {};
    EXPECT_EQ(kestschedule_init("kestautopower", &table), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "backend_kestschedule.cpp:%d backend name is mismatch for kestschedule!! [kestautopower]"));
    EXPECT_EQ(kestschedule_init(nullptr, &table), -1);
    EXPECT_EQ(kestschedule_init("kestschedule", nullptr), -1);
    ASSERT_EQ(kestschedule_init("kestschedule", &table), 0);
    EXPECT_STREQ(table.szName, "kestschedule");
    // This entry stays null on success, so a caller has to test it before calling through it.
    EXPECT_EQ(table.is_id, nullptr);
    EXPECT_NE(table.sync, nullptr);
    EXPECT_NE(table.list, nullptr);
}

}  // namespace
