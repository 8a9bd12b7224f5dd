// Power-schedule entries as the schedule file packs them and as tasks show
// them.

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "backends/backend_kestautopower.h"
#include "qlib_err.h"
#include "scheduler/sched_support.h"

namespace {

// Reading takes the whole byte a field lies in, while storing keeps only the field's low bits: 1
// for enabled, 7 for the mask, 5 for the hour and 6 for the minute. A value that came from a file
// can therefore show an hour such as 40, which a store never produces. Enabled is the top byte and
// the minute the lowest.
TEST(PowerEntry, FieldsAreWholeBytesWhenReadAndCutToTheirWidthWhenStored)
{
    const struct {
        int32_t value;
        int field;
        int read;
    } reads[] = {
        {0x01020304, KEST_POWER_FIELD_ENABLED, 1},
        {0x01020304, KEST_POWER_FIELD_MASK, 2},
        {0x01020304, KEST_POWER_FIELD_HOUR, 3},
        {0x01020304, KEST_POWER_FIELD_MINUTE, 4},
        {40 << 8, KEST_POWER_FIELD_HOUR, 40},  // above the hour's five bits: read as it stands
        {0x7F000000, KEST_POWER_FIELD_ENABLED, 127},
        {0x01020304, 4, 0},
        {0x01020304, -1, 0},
    };
    for (const auto &c : reads) {
        EXPECT_EQ(auto_power_field_get(c.value, c.field), c.read)
            << c.value << " field " << c.field;
    }

    // The byte is cut to its field's width before it is put in place: hour 40 is 101000 in binary,
    // whose low five bits give 8, and minute 70 is 1000110, whose low six give 6. A field number
    // outside the four leaves the value as it was and still returns 0.
    const struct {
        int32_t before;
        int field;
        uint8_t byte;
        int32_t after;
    } stores[] = {
        {0, KEST_POWER_FIELD_ENABLED, 3, 1 << 24},
        {0, KEST_POWER_FIELD_MASK, 255, 127 << 16},
        {0, KEST_POWER_FIELD_HOUR, 40, 8 << 8},
        {0, KEST_POWER_FIELD_MINUTE, 70, 6},
        {0x00FF0000, KEST_POWER_FIELD_MASK, 1, 0x00010000},  // the old byte goes
        {0x7F000000, KEST_POWER_FIELD_ENABLED, 0, 0},
        {0x01020304, KEST_POWER_FIELD_MINUTE, 59, 0x0102033B},
        {0x01020304, 4, 9, 0x01020304},
    };
    for (const auto &c : stores) {
        int32_t value = c.before;
        EXPECT_EQ(auto_power_field_set(&value, c.field, c.byte), 0);
        // The cast to int matters for the message only: a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(value, c.after) << c.before << " field " << c.field << " byte " << int(c.byte);
    }
    // The code is cleared first, so that the one read below can only come from the refused call.
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(auto_power_field_set(nullptr, KEST_POWER_FIELD_HOUR, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

std::string SectionText(int kind, const std::vector<KEST_POWER_SCHED> &entries)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    EXPECT_EQ(auto_power_section_write(out, kind, static_cast<int>(entries.size()), entries.data()),
              0);
    // Closing flushes the stream and settles text and size, so neither may be read before it. The
    // buffer is then this function's to free, once it has been copied.
    fclose(out);
    std::string written(text, size);
    free(text);
    return written;
}

TEST(PowerEntry, ASectionIsItsHeaderAndOnePackedNumberAnEntry)
{
    // The number is enabled << 24 | mask << 16 | hour << 8 | minute: {1, 2, 7, 30} gives 16777216
    // + 131072 + 1792 + 30 = 16910110.
    EXPECT_EQ(SectionText(KEST_POWER_SCHED_ON, {{1, 2, 7, 30}, {0, 127, 8, 0}}),
              "[Power On schedule]\n16910110\n8325120\n");
    EXPECT_EQ(SectionText(KEST_POWER_SCHED_OFF, {{1, 65, 23, 15}}),
              "[Power Off schedule]\n21042959\n");
    EXPECT_EQ(SectionText(KEST_POWER_SCHED_OFF, {}), "[Power Off schedule]\n");
    EXPECT_EQ(SectionText(7, {}), "[Power Off schedule]\n") << "every kind but 0 is power-off";
    // Fields wider than the file's: cut, never spilling into the next.
    EXPECT_EQ(SectionText(KEST_POWER_SCHED_ON, {{3, 255, 40, 70}}),
              "[Power On schedule]\n25102342\n");

    QLIBCErrSetCode(QLIB_ERR_NONE);
    // A missing stream is refused even with nothing to write, and missing entries are refused once
    // the count promises one.
    EXPECT_EQ(auto_power_section_write(nullptr, KEST_POWER_SCHED_ON, 0, nullptr), -1);
    EXPECT_EQ(auto_power_section_write(stdout, KEST_POWER_SCHED_ON, 1, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// The hour and minute go in unchecked, straight into the fields, so that a test can also build a
// task with a time no day has.
kest::test::Task PowerTask(int state, const char *week, uint32_t hour, uint32_t minute)
{
    kest::test::Task task = kest::test::NewTask();
    task->state = state;
    snprintf(task->szWeek, sizeof task->szWeek, "%s", week);
    task->runHour = hour;
    task->runMin = minute;
    return task;
}

TEST(PowerEntry, ATaskGivesItsStateWeekAndRunTime)
{
    // Character i of the week sets bit i of the mask, Sunday first: "0100000" gives 2 and
    // "1000001" gives 1 + 64 = 65. In "01" only day 0 is cleared, which leaves 127 - 1 = 126. The
    // disabled and the not-existed state both give enabled 0.
    const struct {
        int state;
        const char *week;
        uint32_t hour, minute;
        KEST_POWER_SCHED entry;
    } cases[] = {
        {KEST_SCHED_STATE_ENABLED, "0100000", 7, 30, {1, 2, 7, 30}},
        {KEST_SCHED_STATE_DISABLED, "1111111", 0, 0, {0, 127, 0, 0}},
        {KEST_SCHED_STATE_ENABLED, "1000001", 23, 59, {1, 65, 23, 59}},
        {KEST_SCHED_STATE_NOT_EXISTED, "0000000", 12, 0, {0, 0, 12, 0}},
        {KEST_SCHED_STATE_ENABLED, "0x00000", 1, 1, {1, 2, 1, 1}},  // every day but '0' runs
        {KEST_SCHED_STATE_ENABLED, "01", 1, 1, {1, 126, 1, 1}},     // days a short week lacks run
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.week);
        kest::test::Task task = PowerTask(c.state, c.week, c.hour, c.minute);
        // No case expects a 9, so a field the conversion left unset would show.
        KEST_POWER_SCHED entry = {9, 9, 9, 9};
        ASSERT_EQ(kestautopower_task_to_psched(&entry, task.get()), 0);
        EXPECT_EQ(entry.enabled, c.entry.enabled);
        EXPECT_EQ(entry.mask, c.entry.mask);
        EXPECT_EQ(entry.hour, c.entry.hour);
        EXPECT_EQ(entry.minute, c.entry.minute);
    }
}

TEST(PowerEntry, ARunTimeNoDayHasIsRefused)
{
    // Hour 256 is here because cut to a byte it would become 0 and pass for midnight: the range
    // has to be checked on the task's wider value.
    const struct {
        uint32_t hour, minute;
    } cases[] = {{24, 0}, {0, 60}, {99, 99}, {256, 0}};
    for (const auto &c : cases) {
        kest::test::Task task = PowerTask(KEST_SCHED_STATE_ENABLED, "1111111", c.hour, c.minute);
        KEST_POWER_SCHED entry = {9, 9, 9, 9};
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(kestautopower_task_to_psched(&entry, task.get()), -1)
            << c.hour << ":" << c.minute;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(entry.enabled, 9) << "untouched";
    }
    KEST_POWER_SCHED entry;
    EXPECT_EQ(kestautopower_task_to_psched(&entry, nullptr), -1);
    kest::test::Task task = kest::test::NewTask();
    EXPECT_EQ(kestautopower_task_to_psched(nullptr, task.get()), -1);
}

TEST(PowerEntry, AnEntryShowsAsATaskOfItsKind)
{
    kest::test::StoppedClock clock("UTC");
    clock.Set(2024, 7, 1, 6, 0);  // a Monday
    // The id's first digit is 6 for power-on or 8 for power-off, plus 1 when enabled; three digits
    // of mask and two each of hour and minute follow, so {1, 65, 23, 15} as power-off is 9 065 23
    // 15. Mask 127 makes a daily task, the smaller masks here weekly ones. At Monday 06:00 the
    // 05:00 entry has passed and moves to Tuesday, while mask 65 next runs on Saturday the 6th.
    const struct {
        KEST_POWER_SCHED entry;
        int kind;
        int32_t id;
        int state;
        const char *week;
        int type;
        int runFromUi;
        const char *args;
        const char *action;
        const char *next;
    } cases[] = {
        {{1, 2, 7, 30},
         KEST_POWER_SCHED_ON,
         70020730,
         KEST_SCHED_STATE_ENABLED,
         "0100000",
         KEST_SCHED_TYPE_WEEKLY,
         0,
         "poweron",
         "#schedule:power_on#",
         "2024-07-01 07:30"},
        {{0, 127, 5, 0},
         KEST_POWER_SCHED_OFF,
         81270500,
         KEST_SCHED_STATE_DISABLED,
         "1111111",
         KEST_SCHED_TYPE_DAILY,
         1,
         "poweroff",
         "#schedule:power_off#",
         "2024-07-02 05:00"},
        {{1, 65, 23, 15},
         KEST_POWER_SCHED_OFF,
         90652315,
         KEST_SCHED_STATE_ENABLED,
         "1000001",
         KEST_SCHED_TYPE_WEEKLY,
         1,
         "poweroff",
         "#schedule:power_off#",
         "2024-07-06 23:15"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        kest::test::Task task = kest::test::NewTask();
        ASSERT_EQ(kestautopower_get_default(task.get()), 0);
        // A name and a repeat hour are planted before the conversion: the first has to survive it,
        // the second has to be reset to 0.
        snprintf(task->szName, sizeof task->szName, "%s", "kept");
        task->repeatHour = 4;
        ASSERT_EQ(kestautopower_task_from_psched(task.get(), &c.entry, c.kind), 0);
        EXPECT_EQ(task->id, c.id);
        EXPECT_EQ(task->backend, KEST_SCHED_BACKEND_AUTOPOWER);
        EXPECT_EQ(task->state, c.state);
        EXPECT_STREQ(task->szWeek, c.week);
        EXPECT_EQ(task->type, c.type);
        EXPECT_EQ(task->runHour, c.entry.hour);
        EXPECT_EQ(task->runMin, c.entry.minute);
        EXPECT_EQ(task->lastWorkHour, c.entry.hour);
        EXPECT_EQ(task->repeatHour, 0u);
        EXPECT_EQ(task->fCanRunFromUI, c.runFromUi);
        EXPECT_EQ(task->fListable, 1);
        EXPECT_EQ(task->fCanEditName, 0);
        EXPECT_EQ(task->fCanEditOwner, 0);
        EXPECT_EQ(task->fCanRunTaskSameTime, 1);
        EXPECT_EQ(task->fCanRunAppSameTime, 1);
        EXPECT_STREQ(task->szApp, "KEST.QDW.TaskScheduler.AutoPower");
        EXPECT_STREQ(task->szAppArgs, c.args);
        EXPECT_STREQ(task->szAppName, "#schedule:power_on_off#");
        EXPECT_STREQ(task->szAction, c.action);
        EXPECT_STREQ(task->szNextTriggerTime, c.next);
        EXPECT_STREQ(task->szName, "kept") << "the name is the operation's";

        KEST_POWER_SCHED back = {9, 9, 9, 9};
        ASSERT_EQ(kestautopower_task_to_psched(&back, task.get()), 0);
        EXPECT_EQ(kestautopower_get_from_psched(&back, c.kind), c.id) << "and back";
    }
    const KEST_POWER_SCHED wide = {1, 1, 100, 0};  // no id holds it
    kest::test::Task task = kest::test::NewTask();
    EXPECT_EQ(kestautopower_task_from_psched(task.get(), &wide, KEST_POWER_SCHED_ON), -1);
    EXPECT_EQ(kestautopower_task_from_psched(task.get(), nullptr, KEST_POWER_SCHED_ON), -1);
    EXPECT_EQ(kestautopower_task_from_psched(nullptr, &wide, KEST_POWER_SCHED_ON), -1);
}

}  // namespace
