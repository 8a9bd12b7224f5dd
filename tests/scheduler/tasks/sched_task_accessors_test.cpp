// The task record's accessors: what they store and give back.

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "kestsched.h"
#include "qlib_err.h"
#include "scheduler/sched_support.h"

namespace {

using kest::test::NewTask;

using FlagSetter = int (*)(KEST_SCHED_TASK *, int);
using FlagGetter = int (*)(int *, const KEST_SCHED_TASK *);

// Ties each setter and getter to the field they share. The tests also look at the field itself, so
// a pair that agreed with each other on the wrong field would be noticed. The state is listed too,
// since enabling a task stores 0 or 1 like the other flags.
const struct {
    const char *name;
    FlagSetter set;
    FlagGetter get;
    int32_t KEST_SCHED_TASK::*field;
} kFlags[] = {
    {"simple edit form", KESTSchedTaskSetSimpleEditForm, KESTSchedTaskGetSimpleEditForm,
     &KEST_SCHED_TASK::fSimpleEditForm},
    {"listable", KESTSchedTaskSetListable, KESTSchedTaskGetListable, &KEST_SCHED_TASK::fListable},
    {"can edit name", KESTSchedTaskSetCanEditName, KESTSchedTaskGetCanEditName,
     &KEST_SCHED_TASK::fCanEditName},
    {"can edit owner", KESTSchedTaskSetCanEditOwner, KESTSchedTaskGetCanEditOwner,
     &KEST_SCHED_TASK::fCanEditOwner},
    {"can run app same time", KESTSchedTaskSetCanRunAppSameTime, KESTSchedTaskGetCanRunAppSameTime,
     &KEST_SCHED_TASK::fCanRunAppSameTime},
    {"can run task same time", KESTSchedTaskSetCanRunTaskSameTime,
     KESTSchedTaskGetCanRunTaskSameTime, &KEST_SCHED_TASK::fCanRunTaskSameTime},
    {"can run from ui", KESTSchedTaskSetCanRunFromUI, KESTSchedTaskGetCanRunFromUI,
     &KEST_SCHED_TASK::fCanRunFromUI},
    {"can delete from ui", KESTSchedTaskSetCanDeleteFromUI, KESTSchedTaskGetCanDeleteFromUI,
     &KEST_SCHED_TASK::fCanDeleteFromUI},
    {"can edit from ui", KESTSchedTaskSetCanEditFromUI, KESTSchedTaskGetCanEditFromUI,
     &KEST_SCHED_TASK::fCanEditFromUI},
    {"state", KESTSchedTaskSetEnabled, KESTSchedTaskIsEnabled, &KEST_SCHED_TASK::state},
};

// Only exactly 1 counts as set, both when storing and when reading. This is not the usual rule of
// C, where any value but 0 is true.
TEST(TaskRecord, FlagsAreStoredAndReadAsExactlyZeroOrOne)
{
    auto task = NewTask();
    for (const auto &flag : kFlags) {
        SCOPED_TRACE(flag.name);
        // 0x101 has 1 in its lowest byte, so a value cut down to a byte on the way would wrongly
        // pass as set.
        for (int value : {1, 0, 2, -1, 0x101}) {
            ASSERT_EQ(flag.set(task.get(), value), 0);
            EXPECT_EQ(task.get()->*flag.field, value == 1 ? 1 : 0) << value;
            // No getter gives -5, so a getter that returned 0 without writing its result would be
            // caught.
            int read = -5;
            ASSERT_EQ(flag.get(&read, task.get()), 0);
            EXPECT_EQ(read, value == 1 ? 1 : 0);
        }
        // A field written around the setters: only exactly 1 reads as set.
        for (int stored : {2, -1, 0x101}) {
            task.get()->*flag.field = stored;
            int read = -5;
            ASSERT_EQ(flag.get(&read, task.get()), 0);
            EXPECT_EQ(read, 0) << stored;
        }
    }
    // The state can hold more than on and off. A task that does not exist reads as not enabled.
    task->state = KEST_SCHED_STATE_NOT_EXISTED;
    int enabled = -5;
    ASSERT_EQ(KESTSchedTaskIsEnabled(&enabled, task.get()), 0);
    EXPECT_EQ(enabled, 0);
}

TEST(TaskRecord, TypesAreSetAndTestedOneByOne)
{
    using Setter = int (*)(KEST_SCHED_TASK *);
    using Test = int (*)(int *, const KEST_SCHED_TASK *);
    const struct {
        Setter set;
        Test is;
        int32_t type;
    } types[] = {
        {KESTSchedTaskSetTypeOnce, KESTSchedTaskIsTypeOnce, KEST_SCHED_TYPE_ONCE},
        {KESTSchedTaskSetTypeDaily, KESTSchedTaskIsTypeDaily, KEST_SCHED_TYPE_DAILY},
        {KESTSchedTaskSetTypeWeekly, KESTSchedTaskIsTypeWeekly, KEST_SCHED_TYPE_WEEKLY},
        {KESTSchedTaskSetTypeMonthly, KESTSchedTaskIsTypeMonthly, KEST_SCHED_TYPE_MONTHLY},
        {KESTSchedTaskSetTypeYearly, KESTSchedTaskIsTypeYearly, KEST_SCHED_TYPE_YEARLY},
    };
    auto task = NewTask();
    // Every type is set in turn on the same task and then put to all five tests, so exactly one
    // may answer 1 and nothing may be left of the type set before.
    for (const auto &set : types) {
        SCOPED_TRACE(set.type);
        ASSERT_EQ(set.set(task.get()), 0);
        EXPECT_EQ(task->type, set.type);
        for (const auto &test : types) {
            int is = -5;
            ASSERT_EQ(test.is(&is, task.get()), 0);
            EXPECT_EQ(is, test.type == set.type ? 1 : 0) << test.type;
        }
    }
}

TEST(TaskRecord, NumbersAreStoredUnchanged)
{
    using Setter = int (*)(KEST_SCHED_TASK *, uint32_t);
    using Getter = int (*)(uint32_t *, const KEST_SCHED_TASK *);
    const struct {
        Setter set;
        Getter get;
        uint32_t KEST_SCHED_TASK::*field;
    } numbers[] = {
        {KESTSchedTaskSetOwner, KESTSchedTaskGetOwner, &KEST_SCHED_TASK::owner},
        {KESTSchedTaskSetStartYear, KESTSchedTaskGetStartYear, &KEST_SCHED_TASK::startYear},
        {KESTSchedTaskSetStartMonth, KESTSchedTaskGetStartMonth, &KEST_SCHED_TASK::startMonth},
        {KESTSchedTaskSetStartDay, KESTSchedTaskGetStartDay, &KEST_SCHED_TASK::startDay},
        {KESTSchedTaskSetRunHour, KESTSchedTaskGetRunHour, &KEST_SCHED_TASK::runHour},
        {KESTSchedTaskSetRunMin, KESTSchedTaskGetRunMin, &KEST_SCHED_TASK::runMin},
        {KESTSchedTaskSetRepeatHour, KESTSchedTaskGetRepeatHour, &KEST_SCHED_TASK::repeatHour},
        {KESTSchedTaskSetLastWorkHour, KESTSchedTaskGetLastWorkHour,
         &KEST_SCHED_TASK::lastWorkHour},
    };
    auto task = NewTask();
    // Raised before each use, so the eight fields get 4000000001 to 4000000008. As no two are
    // alike, a value read from another field would not match.
    uint32_t value = 4000000000u;  // no range is checked
    for (const auto &number : numbers) {
        ASSERT_EQ(number.set(task.get(), ++value), 0);
        EXPECT_EQ(task.get()->*number.field, value);
        uint32_t read = 0;
        ASSERT_EQ(number.get(&read, task.get()), 0);
        EXPECT_EQ(read, value);
    }
    // The backend is kept one below the id to tell the two apart. With id 0 the backend is -1, and
    // the task must still not read as new, because only an id of -1 means that.
    for (int32_t id : {-1, 0, 7, INT32_MAX}) {
        ASSERT_EQ(KESTSchedTaskSetId(task.get(), id), 0);
        ASSERT_EQ(KESTSchedTaskSetBackend(task.get(), id - 1), 0);
        int32_t readId = 0, readBackend = 0;
        int isNew = -5;
        ASSERT_EQ(KESTSchedTaskGetId(&readId, task.get()), 0);
        ASSERT_EQ(KESTSchedTaskGetBackend(&readBackend, task.get()), 0);
        ASSERT_EQ(KESTSchedTaskIsNew(&isNew, task.get()), 0);
        EXPECT_EQ(readId, id);
        EXPECT_EQ(readBackend, id - 1);
        EXPECT_EQ(isNew, id == -1 ? 1 : 0);
    }
}

TEST(TaskRecord, TextsAreCutToTheirFieldAndToTheCallersBuffer)
{
    using Setter = int (*)(KEST_SCHED_TASK *, const char *);
    using Getter = int (*)(char *, int, const KEST_SCHED_TASK *);
    const struct {
        Setter set;
        Getter get;
        // The width counts the terminator, so a field holds one character less.
        size_t width;
    } texts[] = {
        {KESTSchedTaskSetName, KESTSchedTaskGetName, KEST_SCHED_NAME_SIZE},
        {KESTSchedTaskSetEditForm, KESTSchedTaskGetEditForm, KEST_SCHED_TEXT_SIZE},
        {KESTSchedTaskSetEditDialog, KESTSchedTaskGetEditDialog, KEST_SCHED_TEXT_SIZE},
        {KESTSchedTaskSetApp, KESTSchedTaskGetApp, KEST_SCHED_TEXT_SIZE},
        {KESTSchedTaskSetAppName, KESTSchedTaskGetAppName, KEST_SCHED_TEXT_SIZE},
        {KESTSchedTaskSetAppArgs, KESTSchedTaskGetAppArgs, KEST_SCHED_APP_ARGS_SIZE},
        {KESTSchedTaskSetAction, KESTSchedTaskGetAction, KEST_SCHED_TEXT_SIZE},
        {KESTSchedTaskSetWeek, KESTSchedTaskGetWeek, KEST_SCHED_WEEK_SIZE},
        {KESTSchedTaskSetCmd, KESTSchedTaskGetCmd, KEST_SCHED_CMD_SIZE},
    };
    auto task = NewTask();
    // Must stay longer than the widest field in the table, otherwise nothing would be cut and the
    // test would prove little.
    std::string big(20000, 'x');
    for (size_t i = 0; i < big.size(); ++i) {
        // The repeating alphabet makes a shifted copy visible, which a run of equal letters would
        // hide.
        big[i] = static_cast<char>('a' + i % 26);
    }
    for (const auto &text : texts) {
        SCOPED_TRACE(text.width);
        ASSERT_EQ(text.set(task.get(), big.c_str()), 0);
        // Larger than any of the fields, so the cut seen here comes from the setter and not from
        // this buffer. The question marks would show up after the text if the terminator were
        // missing.
        std::string read(30000, '?');
        ASSERT_EQ(text.get(&read[0], static_cast<int>(read.size()), task.get()), 0);
        EXPECT_EQ(std::string(read.c_str()), big.substr(0, text.width - 1));

        // Eight bytes take seven letters and the terminator. With a size of 1 there is room for
        // the terminator only, which gives an empty text and not an error.
        char small[8];
        ASSERT_EQ(text.get(small, sizeof small, task.get()), 0);
        EXPECT_STREQ(small, "abcdefg");
        ASSERT_EQ(text.get(small, 1, task.get()), 0);
        EXPECT_STREQ(small, "");

        // A short text after the long one must end where it ends, with nothing of the old text
        // behind it.
        ASSERT_EQ(text.set(task.get(), "short"), 0);
        ASSERT_EQ(text.get(&read[0], static_cast<int>(read.size()), task.get()), 0);
        EXPECT_STREQ(read.c_str(), "short");
    }
    // The table takes its widths from the constants, so it would follow a change of them. These
    // lines fix the actual sizes: 4095 characters for a name and 7 for a week, one for each day.
    ASSERT_EQ(KESTSchedTaskSetName(task.get(), std::string(5000, 'n').c_str()), 0);
    EXPECT_EQ(strlen(task->szName), 4095u);
    ASSERT_EQ(KESTSchedTaskSetWeek(task.get(), "0101010111"), 0);
    EXPECT_STREQ(task->szWeek, "0101010");

    // Written into the field directly, as the trigger time is the result of an update and not
    // something set here through an accessor.
    strcpy(task->szNextTriggerTime, "2024-07-22 22:05");
    char trigger[32];
    ASSERT_EQ(KESTSchedTaskGetNextTriggerTime(trigger, sizeof trigger, task.get()), 0);
    EXPECT_STREQ(trigger, "2024-07-22 22:05");
}

TEST(TaskRecord, AnUnterminatedFieldIsReadNoFurtherThanItsWidth)
{
    auto task = NewTask();
    // Fills the terminator's place as well, so nothing inside the field marks its end. A getter
    // that looked for a terminator would read on into whatever follows in the record.
    memset(task->szWeek, '1', sizeof task->szWeek);  // written around the setter
    // Much larger than the field, so stopping after seven characters can only come from the
    // field's width.
    char week[64];
    ASSERT_EQ(KESTSchedTaskGetWeek(week, sizeof week, task.get()), 0);
    EXPECT_STREQ(week, "1111111");
}

}  // namespace
