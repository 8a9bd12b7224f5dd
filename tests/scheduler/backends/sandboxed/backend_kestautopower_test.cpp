// The auto-power backend through the task API: power-schedule entries as
// tasks, the hardware's power-on table on the simulated BIOS device, the
// controller's events on a real pseudo-terminal, and power-off times as
// real crontab lines for a crond that records its signals.

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "backends/backend_kestautopower.h"
#include "power/power_sched.h"
#include "kest_schedule.h"
#include "qlib_err.h"
#include "scheduler/sandboxed/sched_fixture.h"
#include "support/appliance/appliance.h"
#include "support/devices/bios_power.h"
#include "support/devices/pty_port.h"
#include "support/stand-ins/standin_calls.h"
#include "support/harness/syslog_capture.h"

namespace {

using kest::test::PowerOnTable;
using kest::test::PowerOnTableWritten;
using kest::test::ReadFile;
using kest::test::StoppedClock;
using kest::test::Texts;
using kest::test::WriteFile;

constexpr const char *kFile = KEST_POWER_SCHED_FILE;
// A crontab line that is not the backend's own. The tests expect it to outlive each rewrite of the
// power-off lines.
const std::string kForeign = "0\t4\t*\t*\t*\troot\t/usr/bin/other\n";
// The tail of a power-off line, from the user on. It starts with the tab that ends the day field,
// so a test only puts the five time fields before it.
const std::string kCheckLine = "\troot\t" KEST_POWEROFF_CHECK "\n";
const std::string kHupCall = "/bin/kill -HUP ";

// Nothing is cut to its width here, unlike in the backend's own writer, so the tests can store
// bytes such as hour 40 or mask 128 in a file. Packed(1, 2, 7, 30) gives 16910110 and a line end.
std::string Packed(int enabled, int mask, int hour, int minute)
{
    return std::to_string(enabled << 24 | mask << 16 | hour << 8 | minute) + "\n";
}

std::string FileText(const std::string &on, const std::string &off)
{
    return "[Power On schedule]\n" + on + "[Power Off schedule]\n" + off;
}

// How many times crond was told of a change while `call` ran.
template <typename Call>
size_t Hups(Call call)
{
    // The kill calls are counted, not the signals crond received, because two signals sent close
    // together may arrive as one. rfind with position 0 matches only at the start of the recorded
    // line.
    Texts calls = kest::test::StandInCallsDuring(call);
    return static_cast<size_t>(
        std::count_if(calls.begin(), calls.end(),
                      [](const std::string &line) { return line.rfind(kHupCall, 0) == 0; }));
}

// Each test starts with a crontab holding only the foreign line, a simulated BIOS device, a kill
// that works but is recorded, and a feasibility check that exits with 3. Tests go in through the
// task API, with Power(id) and PowerTask, or call the backend's own functions through Power(), and
// then compare the schedule file, the crontab and the hardware table.
class AutoPower : public kest::test::SchedulerTest {
protected:
    void SetUp() override
    {
        SchedulerTest::SetUp();
        WriteFile(KEST_SCHEDULE_CRONTAB, kForeign);
        kest::test::BiosPowerCreate(1);
        // kill as it is, each call recorded: crond may take two signals as one.
        kest::test::InstallStandIn("/bin/kill", "kill \"$@\"");
        // A status other than 0 lets a test tell a check that really ran from a run that reported
        // plain success.
        kest::test::InstallStandIn(KEST_POWEROFF_CHECK, "exit 3");
    }
    void TearDown() override { kest::scheduler::Uart2SupportForget(); }

    static const KEST_SCHED_BACKEND &Power()
    {
        EXPECT_EQ(sched_backend_init(), 0);
        // The backend is taken by its place in the registry, so a change in the order of
        // registration would hand these tests another one.
        return sched_backend_registry()->backends[1];
    }

    // A new power task from the API: the allocator's record given to the
    // backend and loaded with its default task.
    static kest::test::Task PowerTask(const char *args, const char *week, uint32_t hour,
                                      uint32_t minute)
    {
        kest::test::Task task(KESTSchedTaskAlloc());
        EXPECT_NE(task, nullptr);
        // The backend has to be chosen before the load, because id -1 asks for the default task of
        // the backend named in the record. The setters come after it, so that the defaults cannot
        // replace their values.
        task->backend = KEST_SCHED_BACKEND_AUTOPOWER;
        EXPECT_EQ(KESTSchedTaskLoad(-1, task.get()), 0);
        KESTSchedTaskSetAppArgs(task.get(), args);
        KESTSchedTaskSetWeek(task.get(), week);
        KESTSchedTaskSetRunHour(task.get(), hour);
        KESTSchedTaskSetRunMin(task.get(), minute);
        return task;
    }

    // Gives nullptr when the load fails and leaves the error code for the caller to look at.
    static kest::test::Task Power(int32_t id)
    {
        kest::test::Task task = kest::test::NewTask();
        if (KESTSchedTaskLoad(id, task.get()) != 0) {
            return nullptr;
        }
        return task;
    }
};

TEST_F(AutoPower, PowerTimesGoToTheFileTheHardwareAndTheCrontab)
{
    StoppedClock clock("CST-8");
    // CST-8 is POSIX notation for eight hours ahead of UTC. The hardware table is kept in UTC, so
    // Monday 07:30 has to arrive there as Sunday 23:30, and the day mask moves from 2 to 1 with
    // it.
    clock.Set(2024, 7, 1, 6, 0);  // a Monday
    kest::test::WriteSettings("/etc.defaults/kestinfo.conf", {{"supportuart2", "yes"}});
    kest::test::PtyPort port;

    kest::test::Task on = PowerTask("poweron", "0100000", 7, 30);
    EXPECT_STREQ(on->szName, "Power");
    // Saving a power-on time leaves the crontab as it was, yet crond is signalled once, since the
    // old power-off lines are cleared on the way.
    size_t hups = Hups([&] { EXPECT_EQ(KESTSchedTaskSave(on.get()), 0); });
    EXPECT_EQ(on->id, 70020730);
    EXPECT_EQ(ReadFile(kFile), FileText("16910110\n", ""));
    EXPECT_EQ(PowerOnTableWritten(), (PowerOnTable{1, 1, {{30, 23, 1}}}));  // Sunday 23:30 UTC
    EXPECT_EQ(port.Take(), "s");
    EXPECT_EQ(kest::test::EupSwitch(), 0) << "the hardware must wake itself";
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), kForeign);
    EXPECT_EQ(hups, 1u);

    kest::test::Task off = PowerTask("poweroff", "1000001", 23, 15);
    hups = Hups([&] { EXPECT_EQ(KESTSchedTaskSave(off.get()), 0); });
    EXPECT_EQ(off->id, 90652315);
    EXPECT_EQ(ReadFile(kFile), FileText("16910110\n", "21042959\n"));
    // Mask 65 has bits 0 and 6 set, which cron writes as the days 0,6.
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), kForeign + "15\t23\t*\t*\t0,6" + kCheckLine);
    EXPECT_TRUE(kest::test::CronAccepts());
    EXPECT_EQ(hups, 2u) << "one for the lines removed, one for the line added";
    // How many signals arrive is not fixed, as crond may merge them; what has to hold is that at
    // least one came and that none was anything but HUP.
    Texts signals = crond_.TakeSignals();
    EXPECT_FALSE(signals.empty());
    EXPECT_EQ(std::count(signals.begin(), signals.end(), "HUP"), static_cast<long>(signals.size()));
    EXPECT_EQ(port.Take(), "s");

    kest::test::Task loaded = Power(90652315);
    ASSERT_NE(loaded, nullptr);
    // The file holds no names: the saved task was called "Power", and the loaded one is named
    // after its kind and its place in that section.
    EXPECT_STREQ(loaded->szName, "Poweroff 0");
    EXPECT_EQ(loaded->backend, KEST_SCHED_BACKEND_AUTOPOWER);
    EXPECT_EQ(loaded->type, KEST_SCHED_TYPE_WEEKLY);
    EXPECT_EQ(loaded->fCanRunFromUI, 1);
    EXPECT_STREQ(loaded->szNextTriggerTime, "2024-07-06 23:15");

    // Disabled, it keeps its entry and loses its line and its id.
    KESTSchedTaskSetEnabled(loaded.get(), 0);
    EXPECT_EQ(KESTSchedTaskSave(loaded.get()), 0);
    // The enabled bit alone goes: 21042959 - 16777216 = 4265743. The id's first digit falls from 9
    // to 8 in the same way, so the old id no longer finds the entry.
    EXPECT_EQ(ReadFile(kFile), FileText("16910110\n", "4265743\n"));
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), kForeign);
    EXPECT_EQ(port.Take(), "s") << "the whole schedule is applied again";
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(Power(90652315), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
    kest::test::Task disabled = Power(80652315);
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(disabled->state, KEST_SCHED_STATE_DISABLED);

    // Its run asks the feasibility check.
    int status = 0;
    char comment[16] = "x";
    Texts calls = kest::test::StandInCallsDuring(
        [&] { EXPECT_EQ(Power().run(disabled.get(), &status, comment, sizeof comment), 0); });
    EXPECT_EQ(calls, Texts{KEST_POWEROFF_CHECK " "});
    EXPECT_EQ(status, KEST_SCHED_RUN_EXIT_STATUS);
    EXPECT_STREQ(comment, "3");

    // Changes crond or the hardware cannot carry out change nothing.
    const std::string file = ReadFile(kFile);
    const unsigned writes = kest::test::PowerOnTableWrites();
    // One task fails on its hour, 24, the other because an enabled power-off time without a day
    // would give cron nothing to run.
    kest::test::Task late = PowerTask("poweron", "1111111", 24, 0);
    kest::test::Task noDay = PowerTask("poweroff", "0000000", 5, 0);
    for (KEST_SCHED_TASK *refused : {late.get(), noDay.get()}) {
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTSchedTaskSave(refused), -1) << refused->szAppArgs;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(refused->id, -1);
    }
    KESTSchedTaskSetRunHour(disabled.get(), 24);
    EXPECT_EQ(KESTSchedTaskSave(disabled.get()), -1);
    // The hour is made valid again so that only the empty week can cause the next refusal. The
    // task has to be enabled too, as a disabled one may go without a day.
    KESTSchedTaskSetRunHour(disabled.get(), 5);
    KESTSchedTaskSetWeek(disabled.get(), "0000000");
    KESTSchedTaskSetEnabled(disabled.get(), 1);
    EXPECT_EQ(KESTSchedTaskSave(disabled.get()), -1);
    // The file, the hardware's write count, the crontab and the port are compared together,
    // because a refusal that came halfway through would show in one of them.
    EXPECT_EQ(ReadFile(kFile), file);
    EXPECT_EQ(kest::test::PowerOnTableWrites(), writes);
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), kForeign);
    EXPECT_EQ(port.Take(), "");
}

TEST_F(AutoPower, TheListRunsFromTheLastPowerOffBackToTheFirstPowerOn)
{
    StoppedClock clock("UTC");
    clock.Set(2024, 7, 1, 6, 0);
    WriteFile(kFile, FileText(Packed(1, 2, 7, 30) + Packed(0, 127, 8, 0), Packed(1, 65, 23, 15)));
    // A list that already has a task: it has to stay in front and is not counted in the 3 that
    // list returns. Its empty name and trigger time leave the two spaces after the 5.
    kest::test::Task head = kest::test::NewTask();
    head->id = 5;
    // From here the list owns the record, and KESTSchedTaskListFree gives it back together with
    // the tasks added behind it.
    KEST_SCHED_TASK *list = head.release();
    EXPECT_EQ(Power().list(&list, nullptr), 3);
    Texts seen;
    // The entries are read as power-on 0, power-on 1, power-off 0, and each new one goes in ahead
    // of the earlier ones, which is why they come out reversed. The disabled entry is listed as
    // well, with a next time.
    for (const KEST_SCHED_TASK *t = list; t != nullptr; t = t->next) {
        seen.push_back(std::to_string(t->id) + " " + t->szName + " " + t->szNextTriggerTime);
    }
    EXPECT_EQ(seen, (Texts{"5  ", "90652315 PowerOff task 0 2024-07-06 23:15",
                           "61270800 PowerOn task 1 2024-07-01 08:00",
                           "70020730 PowerOn task 0 2024-07-01 07:30"}));
    KESTSchedTaskListFree(&list);

    KEST_SCHED_TASK_FILTER enabledOnly = [](const KEST_SCHED_TASK *t) {
        return t->state == KEST_SCHED_STATE_ENABLED ? 1 : 0;
    };
    // The count covers only the tasks the filter kept, so the disabled entry is missing from the
    // number and from the list.
    EXPECT_EQ(Power().list(&list, enabledOnly), 2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->id, 90652315);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->id, 70020730);
    KESTSchedTaskListFree(&list);
}

TEST_F(AutoPower, AListNeedsBothSectionsOfAFileThatExists)
{
    // A file that does not exist counts as an empty schedule, but one lacking either section is an
    // error. In the last case the first entry is good and the second cannot get an id: the list
    // has to stay null, not keep the first.
    const struct {
        const char *what;
        std::string file;  // none: no file
        int count;
    } cases[] = {
        {"no file", "", 0},
        {"empty sections", FileText("", ""), 0},
        {"no power-off section", "[Power On schedule]\n" + Packed(1, 1, 1, 1), -1},
        {"no power-on section", "[Power Off schedule]\n" + Packed(1, 1, 1, 1), -1},
        {"an hour no id holds", FileText(Packed(1, 1, 1, 1) + Packed(1, 1, 100, 0), ""), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(kFile);
        if (!c.file.empty()) {
            WriteFile(kFile, c.file);
        }
        KEST_SCHED_TASK *list = nullptr;
        EXPECT_EQ(Power().list(&list, nullptr), c.count);
        EXPECT_EQ(list, nullptr);
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "backend_kestautopower_read.cpp:%d Get auto poweron conf failed. [0x2200 power_sched_read.cpp:%d]"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "backend_kestautopower_read.cpp:%d kestautopower_get_from_psched failed."));
    EXPECT_EQ(Power().list(nullptr, nullptr), -1);
}

TEST_F(AutoPower, AnIdFindsTheFirstEntryOfItsContent)
{
    // Power-on entries 1 and 2 are equal and so share the id 71270600; the search stops at the
    // first. The power-off entry has the same content but differs in the id's leading digit, 9
    // instead of 7.
    WriteFile(kFile, FileText(Packed(0, 1, 1, 0) + Packed(1, 127, 6, 0) + Packed(1, 127, 6, 0),
                              Packed(1, 127, 6, 0)));
    const struct {
        int32_t id;
        int found;
        const char *name;
        int type;
    } cases[] = {
        {71270600, 1, "Poweron 1", KEST_SCHED_TYPE_DAILY},
        {91270600, 1, "Poweroff 0", KEST_SCHED_TYPE_DAILY},
        {60010100, 1, "Poweron 0", KEST_SCHED_TYPE_WEEKLY},
        {60010101, 0, nullptr, 0},
        {60000000, 0, nullptr, 0},  // a power id of no entry
        {59999999, 0, nullptr, 0},
        {100000000, 0, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        kest::test::Task task = kest::test::NewTask();
        EXPECT_EQ(Power().get_by_id(c.id, task.get()), c.found);
        // The backend is filled in even when no entry is found, so this field does not tell
        // whether the task was loaded; the return value does.
        EXPECT_EQ(task->backend, KEST_SCHED_BACKEND_AUTOPOWER);
        if (c.found == 1) {
            EXPECT_STREQ(task->szName, c.name);
            EXPECT_EQ(task->id, c.id);
            EXPECT_EQ(task->type, c.type);
        }
    }
    EXPECT_EQ(Power().get_by_id(71270600, nullptr), -1);
}

TEST_F(AutoPower, ACreateStoresOneEntryOfItsKind)
{
    kest::test::Task task = PowerTask("poweron", "1111111", 6, 0);
    EXPECT_EQ(Power().create(task.get()), 0);
    EXPECT_STREQ(task->szName, "Power") << "a name is kept";
    // With the name emptied, the second create has to supply one. It also stores the same content
    // again, which replaces the entry and does not add another.
    task->szName[0] = '\0';
    EXPECT_EQ(Power().create(task.get()), 0);
    EXPECT_STREQ(task->szName, "Power task");
    EXPECT_EQ(task->id, 71270600);
    EXPECT_EQ(ReadFile(kFile), FileText(Packed(1, 127, 6, 0), "")) << "the same entry twice is one";

    // Disabled, a power-off time needs no day.
    kest::test::Task never = PowerTask("poweroff", "0000000", 6, 0);
    KESTSchedTaskSetEnabled(never.get(), 0);
    EXPECT_EQ(Power().create(never.get()), 0);
    EXPECT_EQ(never->id, 80000600);

    // The kind of a new entry comes from the app arguments, so anything but "poweron" or
    // "poweroff" leaves no section to store it in.
    kest::test::Task other = PowerTask("backup", "1111111", 6, 0);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(Power().create(other.get()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "backend_kestautopower_write.cpp:%d Invalid app args for power [backup]"));
    EXPECT_EQ(ReadFile(kFile), FileText(Packed(1, 127, 6, 0), Packed(0, 0, 6, 0)));
    EXPECT_EQ(Power().create(nullptr), -1);
}

TEST_F(AutoPower, AHundredAndFirstEntryOfAKindIsRefused)
{
    std::string on;
    // The masks run upwards from 1 at the same time of day, which makes each entry different, so
    // that none replaces another while the section is filled.
    for (int i = 0; i < KEST_POWER_SCHED_MAX; ++i) {
        on += Packed(1, 1 + i, 0, 0);
    }
    const std::string file = FileText(on, Packed(1, 1, 1, 1));
    WriteFile(kFile, file);
    kest::test::Task task = PowerTask("poweron", "1111111", 6, 0);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(Power().create(task.get()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(ReadFile(kFile), file);
    // The refusal has to come before the hardware is touched, or its table would no longer match
    // the file.
    EXPECT_EQ(kest::test::PowerOnTableWrites(), 0u);

    // One already there is still replaced.
    kest::test::Task first = PowerTask("poweron", "1000000", 0, 0);
    EXPECT_EQ(Power().create(first.get()), 0);
    EXPECT_EQ(ReadFile(kFile), file);
    EXPECT_EQ(PowerOnTableWritten().count, KEST_POWER_SCHED_MAX);
}

TEST_F(AutoPower, AnEditStaysInItsKindAndNeedsAPowerId)
{
    WriteFile(kFile, FileText(Packed(1, 2, 7, 30), ""));
    kest::test::Task task = Power(70020730);
    ASSERT_NE(task, nullptr);
    // For an edit the kind is taken from the id, not from the arguments: the entry stays in the
    // power-on section and only its hour changes.
    KESTSchedTaskSetAppArgs(task.get(), "poweroff");
    KESTSchedTaskSetRunHour(task.get(), 8);
    EXPECT_EQ(KESTSchedTaskSave(task.get()), 0);
    // The record's id is now out of date: the stored entry has hour 8, and its own id would be
    // 70020830.
    EXPECT_EQ(task->id, 70020730) << "the record keeps its id";
    EXPECT_EQ(ReadFile(kFile), FileText(Packed(1, 2, 8, 30), ""));
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), kForeign);

    // Asked directly, an edit of no power id fails instead of storing nowhere.
    task->id = 5;
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(Power().edit(task.get()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
    EXPECT_EQ(ReadFile(kFile), FileText(Packed(1, 2, 8, 30), ""));
    EXPECT_EQ(Power().edit(nullptr), -1);
}

TEST_F(AutoPower, DeletingAnEntryThatIsNotThereChangesNothing)
{
    const std::string file = FileText(Packed(1, 2, 7, 30), Packed(1, 65, 23, 15));
    WriteFile(kFile, file);
    WriteFile(KEST_SCHEDULE_CRONTAB, kForeign + "15\t23\t*\t*\t0,6" + kCheckLine);
    const std::string crontab = ReadFile(KEST_SCHEDULE_CRONTAB);
    // The first id is one minute off, the second is the disabled twin of the stored power-off
    // entry, 80652315, and 12 is no power id. Each returns 0, and none may lead to a rewrite or a
    // signal.
    for (int32_t id : {70020731, 90652315 - 10000000, 12}) {
        size_t hups = Hups([&] { EXPECT_EQ(Power().remove(id), 0) << id; });
        EXPECT_EQ(hups, 0u);
    }
    EXPECT_EQ(ReadFile(kFile), file);
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), crontab);
    EXPECT_EQ(kest::test::PowerOnTableWrites(), 0u);

    // A removal that finds its entry returns 1 and applies the remaining schedule again, so the
    // hardware table is written although only a power-off time went.
    EXPECT_EQ(Power().remove(90652315), 1);
    EXPECT_EQ(ReadFile(kFile), FileText(Packed(1, 2, 7, 30), ""));
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), kForeign);
    EXPECT_EQ(PowerOnTableWritten(), (PowerOnTable{1, 1, {{30, 7, 2}}}));
}

TEST_F(AutoPower, SyncWritesALineForEveryEnabledPowerOffTimeCronCanRun)
{
    // Only entries 0 and 5 can become lines: mask 1 is Sunday, and 62 = 2 + 4 + 8 + 16 + 32 is
    // Monday to Friday. Entry 1 is disabled, entry 2 has no day, hour 40 does not exist, and mask
    // 128 sets none of the seven day bits.
    WriteFile(kFile, FileText("", Packed(1, 1, 5, 0) + Packed(0, 2, 6, 0) + Packed(1, 0, 7, 0) +
                                      Packed(1, 127, 40, 0) + Packed(1, 128, 9, 0) +
                                      Packed(1, 62, 10, 5)));
    // Lines of an earlier schedule, wherever they are, go; a comment stays.
    WriteFile(KEST_SCHEDULE_CRONTAB, "0\t1\t*\t*\t*" + kCheckLine + kForeign +
                                         "# " KEST_POWEROFF_CHECK "\n" + "0\t2\t*\t*\t*" +
                                         kCheckLine);
    EXPECT_EQ(Power().sync(), 0);
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), kForeign + "# " KEST_POWEROFF_CHECK "\n" +
                                                   "0\t5\t*\t*\t0" + kCheckLine +
                                                   "5\t10\t*\t*\t1,2,3,4,5" + kCheckLine);
    EXPECT_TRUE(kest::test::CronAccepts());
    // The numbers are places in the section, counted with the disabled entry, and the log shows
    // hour and mask as they were read, not cut to their widths.
    for (const char *passed :
         {"Power-off entry 2 runs on no day or at no time (mask 0, 7:0): passed over.",
          "Power-off entry 3 runs on no day or at no time (mask 127, 40:0): passed over.",
          "Power-off entry 4 runs on no day or at no time (mask 128, 9:0): passed over."}) {
        EXPECT_TRUE(kest::test::SyslogLike(
            LOG_ERR, std::string("backend_kestautopower_sync.cpp:%d ") + passed))
            << passed;
    }
    // With no power-on entry an empty table is still written, which clears what the hardware may
    // have held.
    EXPECT_EQ(PowerOnTableWritten(), (PowerOnTable{0, 0, {}}));

    // Without the power-on section nothing is applied.
    WriteFile(kFile, "[Power Off schedule]\n" + Packed(1, 1, 5, 0));
    // Both kinds are applied together, so a file without its power-on section has to leave the
    // crontab lines of the earlier sync standing.
    const std::string crontab = ReadFile(KEST_SCHEDULE_CRONTAB);
    EXPECT_EQ(Power().sync(), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "backend_kestautopower_sync.cpp:%d set auto poweron failed. [0x2200 power_sched_read.cpp:%d]"));
    EXPECT_EQ(ReadFile(KEST_SCHEDULE_CRONTAB), crontab);
}

TEST_F(AutoPower, ARunReportsHowTheFeasibilityCheckEnded)
{
    // The arguments must be exactly "poweroff" for the check to run; otherwise the run counts as a
    // success with an empty comment. With room for 2 bytes, status 123 is cut to "1" and its
    // terminator. 127 is the shell's status for a command it cannot find, and killing $PPID ends
    // that shell, so the run sees signal 9.
    const struct {
        const char *args;
        const char *body;  // of the check; none: no check installed
        int cb;
        int status;
        const char *comment;
        bool ran;
    } cases[] = {
        {"poweron", "exit 3", 16, KEST_SCHED_RUN_OK, "", false},
        {"poweroffx", "exit 3", 16, KEST_SCHED_RUN_OK, "", false},
        {"poweroff", "exit 0", 16, KEST_SCHED_RUN_OK, "", true},
        {"poweroff", "exit 3", 16, KEST_SCHED_RUN_EXIT_STATUS, "3", true},
        {"poweroff", "exit 123", 2, KEST_SCHED_RUN_EXIT_STATUS, "1", true},
        {"poweroff", "kill -9 $PPID", 16, KEST_SCHED_RUN_SIGNALED, "9", true},  // the shell
        {"poweroff", nullptr, 16, KEST_SCHED_RUN_EXIT_STATUS, "127", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.args) + " " + (c.body != nullptr ? c.body : "(none)"));
        unlink(KEST_POWEROFF_CHECK);
        if (c.body != nullptr) {
            kest::test::InstallStandIn(KEST_POWEROFF_CHECK, c.body);
        }
        kest::test::Task task = kest::test::NewTask();
        KESTSchedTaskSetAppArgs(task.get(), c.args);
        int status = 0;
        char comment[16] = "old";
        Texts calls = kest::test::StandInCallsDuring(
            [&] { EXPECT_EQ(Power().run(task.get(), &status, comment, c.cb), 0); });
        EXPECT_EQ(status, c.status);
        EXPECT_STREQ(comment, c.comment);
        EXPECT_EQ(calls.size(), c.ran ? 1u : 0u);
    }
    kest::test::Task task = kest::test::NewTask();
    int status = 0;
    char comment[4];
    EXPECT_EQ(Power().run(nullptr, &status, comment, 4), -1);
    EXPECT_EQ(Power().run(task.get(), nullptr, comment, 4), -1);
    EXPECT_EQ(Power().run(task.get(), &status, nullptr, 4), -1);
    EXPECT_EQ(Power().run(task.get(), &status, comment, 0), -1);
}

TEST(AutoPowerInit, OnlyItsOwnNameFillsTheTable)
{
    KEST_SCHED_BACKEND table = {};
    // A wrong name has to leave the table as it was, which the null list pointer below shows.
    EXPECT_EQ(kestautopower_init("kestschedule", &table), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "backend_kestautopower.cpp:%d backend name is mismatch for kestautopower!! [kestschedule]"));
    EXPECT_EQ(table.list, nullptr);
    EXPECT_EQ(kestautopower_init(nullptr, &table), -1);
    EXPECT_EQ(kestautopower_init("kestautopower", nullptr), -1);
    EXPECT_EQ(kestautopower_init("kestautopower", &table), 0);
    EXPECT_STREQ(table.szName, "kestautopower");
}

}  // namespace
