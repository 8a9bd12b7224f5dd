/*
 * Prepares the crontab and task folder, drives task schedules through the scheduler's own calls,
 * and reads the resulting files back. Planned values go through Allocated into a record, Saved
 * stores that record and hands out its id, and Loaded fetches it again by that id. The free
 * functions look at the outcome apart from those calls: sections and pairs of a task file, error
 * lines in the log, and cron's verdict on the crontab.
 */
#include "sched_fixture.h"

#include <cstring>
#include <syslog.h>

#include "kest_schedule.h"
#include "qlib_file.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"
#include "sandbox/mounts.h"
#include "sandbox/run_program.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

namespace kest::test {

void SchedulerTest::SetUp()
{
    WriteFile(KEST_SCHEDULE_CRONTAB, kCrontabHead);
    kest::sandbox::MakeDirs("/usr/kest/etc");
}

const KEST_SCHED_BACKEND &SchedulerTest::Schedule()
{
    EXPECT_EQ(sched_backend_init(), 0);
    // The registry is read only after its initialisation; the schedule backend is its first entry.
    return sched_backend_registry()->backends[0];
}

Task SchedulerTest::Allocated(const Planned &planned)
{
    Task task(KESTSchedTaskAlloc());
    EXPECT_NE(task, nullptr);
    if (task == nullptr) {
        return task;
    }
    KEST_SCHED_TASK *t = task.get();
    // An empty planned name is not set at all, so the record keeps what the allocator gave it.
    if (planned.name[0] != '\0') {
        KESTSchedTaskSetName(t, planned.name);
    }
    KESTSchedTaskSetCmd(t, planned.cmd);
    t->type = planned.type;
    KESTSchedTaskSetWeek(t, planned.week);
    KESTSchedTaskSetStartYear(t, planned.startYear);
    KESTSchedTaskSetStartMonth(t, planned.startMonth);
    KESTSchedTaskSetStartDay(t, planned.startDay);
    KESTSchedTaskSetRunHour(t, planned.runHour);
    KESTSchedTaskSetRunMin(t, planned.runMin);
    KESTSchedTaskSetRepeatHour(t, planned.repeatHour);
    KESTSchedTaskSetLastWorkHour(t, planned.lastWorkHour);
    KESTSchedTaskSetEnabled(t, planned.enabled);
    return task;
}

int32_t SchedulerTest::Saved(const Planned &planned)
{
    Task task = Allocated(planned);
    if (task == nullptr || KESTSchedTaskSave(task.get()) != 0) {
        return -1;
    }
    return task->id;
}

Task SchedulerTest::Loaded(int32_t id)
{
    Task task = NewTask();
    // The record is zeroed rather than allocated with defaults, so the backend has to be named
    // before the load.
    task->backend = KEST_SCHED_BACKEND_SCHEDULE;
    if (KESTSchedTaskLoad(id, task.get()) != 0) {
        return nullptr;
    }
    return task;
}

Texts Sections(const std::string &path)
{
    Texts names;
    PQLIBSZLIST list = QLIBCSzListAlloc(512);
    if (Exists(path) && QLIBCFileEnumSection(path.c_str(), &list) >= 0) {
        for (int i = 0; i < QLIBCSzListCount(list); ++i) {
            names.emplace_back(QLIBCSzListItem(list, i));
        }
    }
    QLIBCSzListFree(list);
    return names;
}

Texts Pairs(const std::string &path, const std::string &section)
{
    Texts pairs;
    PQLIBSZHASH hash = QLIBCSzHashAlloc(1024);
    if (QLIBCFileGetSection(path.c_str(), section.c_str(), &hash) > 0) {
        for (int i = 0; i < QLIBCSzHashSlotCount(hash); ++i) {
            // Slots without a key are skipped. The pairs come in slot order, which need not be the
            // file's order.
            if (const char *key = QLIBCSzHashSlotKey(hash, i)) {
                pairs.push_back(std::string(key) + "=" + QLIBCSzHashSlotValue(hash, i));
            }
        }
    }
    QLIBCSzHashFree(hash);
    return pairs;
}

void AddSection(const std::string &path, int32_t id, const KEST_SCHED_TASK *task)
{
    Hash hash;
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(KESTSchedTaskConvertToHash(hash.addr(), task), 0);
    ASSERT_EQ(QLIBCFileAddSection(path.c_str(), std::to_string(id).c_str(), hash.get(), "%s=%s\n"),
              1);
}

bool Logged(const std::string &text)
{
    for (const std::string &line : SyslogTexts(LOG_ERR)) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool CronAccepts()
{
    kest::sandbox::MakeDirs("/var/spool/cron/crontabs");
    return kest::sandbox::RunProgram({"/usr/bin/crontab", "-n", KEST_SCHEDULE_CRONTAB}) == 0;
}

}  // namespace kest::test
